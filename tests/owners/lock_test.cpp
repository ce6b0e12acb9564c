// The lock type: a CLock keeps every other thread out of its critical section until its
// scope ends, however the scope ends.
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/handle.h"
#include "framework/lock.h"

namespace {

struct Taker {
    CCriticalSection* section;
    CHandle entered{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
};

// Another thread's attempt at the section: its event is set once it is inside.
DWORD WINAPI TakeAndLeave(LPVOID param)
{
    auto* taker = static_cast<Taker*>(param);
    CLock hold(*taker->section);
    SetEvent(taker->entered.Get());
    return 0;
}

// Whether another thread gets into `section` within `ms`; waits for that thread's end.
bool AnotherThreadEnters(CCriticalSection& section, DWORD ms)
{
    Taker taker{&section};
    const CHandle thread(CreateThread(nullptr, 0, &TakeAndLeave, &taker, 0, nullptr));
    if (!thread)
        return false;
    const bool entered = WaitForSingleObject(taker.entered.Get(), ms) == WAIT_OBJECT_0;
    return entered && WaitForSingleObject(thread.Get(), 10000) == WAIT_OBJECT_0;
}

TEST(Lock, KeepsOtherThreadsOutWhileHeld)
{
    CCriticalSection section;
    Taker taker{&section};
    CHandle thread;
    {
        CLock hold(section);
        thread.Reset(CreateThread(nullptr, 0, &TakeAndLeave, &taker, 0, nullptr));
        ASSERT_TRUE(thread);
        EXPECT_EQ(WaitForSingleObject(taker.entered.Get(), 200), DWORD(WAIT_TIMEOUT)) << "entered while held";
    }
    EXPECT_EQ(WaitForSingleObject(taker.entered.Get(), 10000), DWORD(WAIT_OBJECT_0)) << "kept out after the scope";
    EXPECT_EQ(WaitForSingleObject(thread.Get(), 10000), DWORD(WAIT_OBJECT_0));
}

TEST(Lock, IsLeftOnEveryWayOutOfItsScope)
{
    const struct {
        const char* name;
        void (*run)(CCriticalSection&);
    } cases[] = {
        {"the end of the scope", [](CCriticalSection& s) { CLock hold(s); }},
        {"an exception",
         [](CCriticalSection& s) {
             try {
                 CLock hold(s);
                 throw std::runtime_error("out");
             } catch (const std::runtime_error&) {
             }
         }},
        {"taken again on the same thread", [](CCriticalSection& s) { CLock outer(s); CLock inner(s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCriticalSection section;
        c.run(section);
        EXPECT_TRUE(AnotherThreadEnters(section, 10000));
    }
}

}  // namespace
