/*
 * Stands in for the DLL's CreateThread calls and keeps a waitable copy of the newest thread's
 * handle until Take hands it over; m_lock guards it between threads.
 */
#include "worker_watch.h"

#include <utility>

WorkerWatch::WorkerWatch(HMODULE dll) : m_hook(this, dll, "KERNEL32.dll", "CreateThread", &WorkerWatch::Replacement) {}

OwnedHandle WorkerWatch::Take()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Leaves an empty handle behind, so a thread is handed out once.
    return std::exchange(m_started, OwnedHandle{});
}

HANDLE WINAPI WorkerWatch::Replacement(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                       LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD threadId)
{
    HANDLE thread = Hook::Original()(attributes, stackSize, start, parameter, flags, threadId);
    Hook::Use use;
    WorkerWatch* self = use.owner();
    HANDLE copy = nullptr;
    if (self && thread &&
        DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0)) {
        std::lock_guard<std::mutex> hold(self->m_lock);
        // A later thread replaces one not yet taken.
        self->m_started = OwnedHandle(copy);
    }
    return thread;
}
