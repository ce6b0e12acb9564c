// The owner type: each value released exactly once, wherever ownership travels.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "framework/handle.h"

namespace {

// Values 1, 2, ... stand for handles; 0 and -1 are the two "none" values.
std::vector<int> g_released;

// Release only logs the value, so g_released shows which values an owner let go, in what order and
// how often.
struct CountingTraits {
    using Value = int;
    // A default-constructed owner starts at -1, while 0 is a second value that IsValid turns away,
    // so both kinds of "none" get tested.
    static int Empty() { return -1; }
    static bool IsValid(int value) { return value != 0 && value != -1; }
    static void Release(int value) { g_released.push_back(value); }
};
using Owned = COwned<CountingTraits>;

class OwnerTest : public ::testing::Test {
protected:
    void SetUp() override { g_released.clear(); }
};

TEST_F(OwnerTest, EachValueIsReleasedOnceWhereverItMoves)
{
    // The last column lists the releases in order. In the move-assignment case b lets go of 2 when
    // it takes over 1, and 1 follows at the end of the scope, which gives {2, 1}.
    const struct {
        const char* name;
        void (*run)();
        std::vector<int> released;
    } cases[] = {
        {"destructor", [] { Owned a(1); }, {1}},
        {"moved into a new owner", [] { Owned a(1); Owned b(std::move(a)); EXPECT_FALSE(a); }, {1}},
        {"move-assigned over a held value", [] { Owned a(1); Owned b(2); b = std::move(a); }, {2, 1}},
        {"move-assigned to itself", [] { Owned a(1); Owned& same = a; a = std::move(same); EXPECT_EQ(a.Get(), 1); }, {1}},
        {"reset to another value", [] { Owned a(1); a.Reset(2); }, {1, 2}},
        {"reset to the value it holds", [] { Owned a(1); a.Reset(1); }, {1}},
        {"given up with Release", [] { Owned a(1); EXPECT_EQ(a.Release(), 1); }, {}},
        {"none values are never released", [] { Owned a(0); Owned b; b.Reset(-1); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each row has to clear the log itself.
        g_released.clear();
        // The owners are locals of the lambda, so their destructors have run before the
        // comparison.
        c.run();
        EXPECT_EQ(g_released, c.released);
    }
}

// The system's own handle: closed by the owner, and only once.
TEST_F(OwnerTest, KernelHandleIsClosedWhenItsOwnerGoes)
{
    HANDLE raw = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    {
        CHandle owner(raw);
        CHandle moved(std::move(owner));
        DWORD flags = 0;
        EXPECT_TRUE(GetHandleInformation(raw, &flags)) << "still open while an owner holds it";
        // The moved-from owner holds INVALID_HANDLE_VALUE, not null, so its destructor has nothing
        // to close.
        EXPECT_EQ(owner.Get(), INVALID_HANDLE_VALUE);
    }
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(raw, &flags)) << "closed with its last owner";
    EXPECT_FALSE(CHandle(nullptr)) << "null is no handle";
    EXPECT_FALSE(CHandle(INVALID_HANDLE_VALUE)) << "INVALID_HANDLE_VALUE is no handle";
}

}  // namespace
