// The quota Windows puts on a thread's queue of posted messages (10,000 by default), which
// Wine does not have: at a module's import of PostMessageA, a status message to the host's
// window is refused with ERROR_NOT_ENOUGH_QUOTA while `limit` of them wait unread. The host
// says when it takes one; it can also start with a queue that others have filled.
#pragma once
#include <windows.h>

#include <atomic>

#include "import_hook.h"

class PostQuota {
public:
    static constexpr size_t WINDOWS_DEFAULT = 10000;

    PostQuota(HMODULE module, HWND host, size_t limit = WINDOWS_DEFAULT);
    PostQuota(const PostQuota&) = delete;
    PostQuota& operator=(const PostQuota&) = delete;

    bool active() const { return m_hook.active(); }
    // The host's queue holds `count` messages of others that it has not read: the quota
    // is full from the first post on when `count` is the limit.
    void FillWithOthers(size_t count) { m_nOthers = static_cast<long>(count); }
    // The host took one status message, or (ReadOthers) every message of others.
    void Taken() { --m_nWaiting; }
    void ReadOthers() { m_nOthers = 0; }
    // The posts refused so far: all of them, and those with a code below 0.
    size_t refused() const { return m_nRefused; }
    size_t refusedEnds() const { return m_nRefusedEnds; }

private:
    using PostFn = decltype(&PostMessageA);
    using Hook = ImportHook<PostQuota, PostFn>;

    static BOOL WINAPI Replacement(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool Admits(HWND hwnd, UINT message, LPARAM lParam);

    HWND m_host;  // not owned
    size_t m_nLimit;
    std::atomic<long> m_nWaiting{0};  // status messages posted and not yet taken
    std::atomic<long> m_nOthers{0};
    std::atomic<size_t> m_nRefused{0};
    std::atomic<size_t> m_nRefusedEnds{0};
    Hook m_hook;  // last: made once the counts stand
};
