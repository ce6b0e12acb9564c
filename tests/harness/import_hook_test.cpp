// The hook type: calls reach the owner while the hook lives; a call that arrives after the
// hook was removed (from a thread that read the entry just before it was restored) goes
// to the system's function, not to the owner that is gone; removal waits for a use in
// progress.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

#include "framework/handle.h"
#include "import_hook.h"

namespace {

using ProcessIdFn = decltype(&GetCurrentProcessId);

// Answers this program's GetCurrentProcessId calls with 0 and counts them; a call may be
// held inside its use until `release` is set.
class ProcessIdHook {
public:
    using Hook = ImportHook<ProcessIdHook, ProcessIdFn>;

    explicit ProcessIdHook(HANDLE release = nullptr)
        : m_release(release),
          m_hook(this, GetModuleHandleA(nullptr), "KERNEL32.dll", "GetCurrentProcessId", &Replacement)
    {
    }

    bool active() const { return m_hook.active(); }
    int calls() const { return m_calls; }

    // Where the entry points while the hook lives.
    static DWORD WINAPI Replacement()
    {
        Hook::Use use;
        ProcessIdHook* self = use.owner();
        if (!self)
            return Hook::Original()();
        ++self->m_calls;
        if (self->m_release)
            WaitForSingleObject(self->m_release, INFINITE);
        return 0;
    }

private:
    HANDLE m_release;  // not owned
    std::atomic<int> m_calls{0};
    Hook m_hook;
};

DWORD SystemProcessId()
{
    const auto real = reinterpret_cast<ProcessIdFn>(GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                                                   "GetCurrentProcessId"));
    return real();
}

TEST(ImportHook, CallsReachTheOwnerWhileTheHookLives)
{
    ProcessIdHook hook;
    ASSERT_TRUE(hook.active());
    EXPECT_EQ(GetCurrentProcessId(), 0u);
    EXPECT_EQ(GetCurrentProcessId(), 0u);
    EXPECT_EQ(hook.calls(), 2);
}

TEST(ImportHook, AfterRemovalEveryCallGoesToTheSystem)
{
    {
        ProcessIdHook hook;
        ASSERT_TRUE(hook.active());
    }
    EXPECT_EQ(GetCurrentProcessId(), SystemProcessId()) << "the entry was not restored";
    // A late call into the replacement finds no owner and passes the call on.
    EXPECT_EQ(ProcessIdHook::Replacement(), SystemProcessId());
}

// As when a host replaces a log by a new one: the new one is made before the old one goes.
TEST(ImportHook, AHookMadeOverAnotherEndsWithItAndCallsGoToTheSystem)
{
    auto first = std::make_unique<ProcessIdHook>();
    auto second = std::make_unique<ProcessIdHook>();
    ASSERT_TRUE(second->active());
    EXPECT_EQ(GetCurrentProcessId(), 0u);
    EXPECT_EQ(second->calls(), 1);
    EXPECT_EQ(first->calls(), 0);
    first.reset();
    EXPECT_EQ(GetCurrentProcessId(), SystemProcessId());
    second.reset();
    EXPECT_EQ(GetCurrentProcessId(), SystemProcessId());
    EXPECT_EQ(ProcessIdHook::Replacement(), SystemProcessId());
}

TEST(ImportHook, RemovalWaitsForTheUseInProgress)
{
    const CHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_NE(release.Get(), nullptr);
    auto hook = std::make_unique<ProcessIdHook>(release.Get());
    ASSERT_TRUE(hook->active());
    std::thread caller([] { GetCurrentProcessId(); });
    while (hook->calls() == 0)
        Sleep(1);

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        hook.reset();
        removed = true;
    });
    Sleep(200);
    EXPECT_FALSE(removed) << "the hook was removed while a call was using its owner";
    SetEvent(release.Get());
    remover.join();
    caller.join();
    EXPECT_TRUE(removed);
}

}  // namespace
