// The owner type: each value released exactly once, wherever ownership travels, and the
// system's "none" values of each kind never released at all.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "framework/handle.h"
#include "harness/temp_dir.h"

namespace {

// Values 1, 2, ... stand for handles; 0 and -1 are the two "none" values.
std::vector<int> g_released;

struct CountingTraits {
    using Value = int;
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
    const struct {
        const char* name;
        void (*run)();
        std::vector<int> released;
    } cases[] = {
        {"destructor", [] { Owned a(1); }, {1}},
        {"moved into a new owner", [] { Owned a(1); Owned b(std::move(a)); EXPECT_FALSE(a); }, {1}},
        {"move-assigned over a held value", [] { Owned a(1); Owned b(2); b = std::move(a); EXPECT_FALSE(a); }, {2, 1}},
        {"move-assigned to itself", [] { Owned a(1); Owned& same = a; a = std::move(same); EXPECT_EQ(a.Get(), 1); }, {1}},
        {"reset to another value", [] { Owned a(1); a.Reset(2); }, {1, 2}},
        {"reset to the value it holds", [] { Owned a(1); a.Reset(1); }, {1}},
        {"given up with Release", [] { Owned a(1); EXPECT_EQ(a.Release(), 1); }, {}},
        {"none values are never released", [] { Owned a(0); Owned b; b.Reset(-1); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_released.clear();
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
        EXPECT_EQ(owner.Get(), INVALID_HANDLE_VALUE);
    }
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(raw, &flags)) << "closed with its last owner";
    EXPECT_FALSE(CHandle(nullptr)) << "null is no handle";
    EXPECT_FALSE(CHandle(INVALID_HANDLE_VALUE)) << "INVALID_HANDLE_VALUE is no handle";
}

// Neither of the system's answers for "none" is a value to release, of any kind: an
// owner of one reads as empty and releases nothing (its destructor would otherwise close
// what the system means by INVALID_HANDLE_VALUE, the process itself).
TEST(Owners, NoneValuesOfEachKindHoldNothing)
{
    EXPECT_FALSE(CHandle());
    EXPECT_FALSE(CHandle(nullptr));
    EXPECT_FALSE(CHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CModule());
    EXPECT_FALSE(CModule(nullptr));
    EXPECT_FALSE(CFindHandle());
    EXPECT_FALSE(CFindHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CRegKey());
    EXPECT_FALSE(CRegKey(nullptr));
}

// A search and a registry key end with their owner, by the call that ends each kind.
TEST(Owners, SearchAndKeyEndWithTheirOwner)
{
    const std::string pattern = NewTempDir("owners") + "*";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << pattern << " (error " << GetLastError() << ")";
    {
        CFindHandle owner(search);
        CFindHandle moved(std::move(owner));
        EXPECT_FALSE(owner);
        EXPECT_TRUE(FindNextFileA(search, &found)) << "the search goes on while an owner holds it";
    }
    EXPECT_FALSE(FindNextFileA(search, &found)) << "the search ended with its last owner";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_QUERY_VALUE, &opened), ERROR_SUCCESS);
    DWORD subkeys = 0;
    {
        const CRegKey key(opened);
        EXPECT_EQ(RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
    }
    EXPECT_EQ(RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_INVALID_HANDLE)
        << "the key was closed with its owner";
}

}  // namespace
