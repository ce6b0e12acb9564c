// Learns the worker thread of each job that TolvaWriter.dll starts, patched at the DLL's
// import of CreateThread, so that the tool can wait for a modeless job to end: its last
// status message is posted moments before the worker returns, and a job whose
// boot loader step fails may post none at all.
#pragma once
#include <windows.h>

#include <mutex>

#include "import_hook.h"
#include "owned_handle.h"

class WorkerWatch {
public:
    explicit WorkerWatch(HMODULE dll);
    WorkerWatch(const WorkerWatch&) = delete;
    WorkerWatch& operator=(const WorkerWatch&) = delete;

    bool active() const { return m_hook.active(); }
    // A handle of the last thread the DLL started since the previous call (a copy the
    // caller owns), or none when it started no thread.
    OwnedHandle Take();

private:
    using CreateThreadFn = decltype(&CreateThread);
    using Hook = ImportHook<WorkerWatch, CreateThreadFn>;

    static HANDLE WINAPI Replacement(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                     LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD threadId);

    std::mutex m_lock;
    OwnedHandle m_started;
    Hook m_hook;  // last: removed first, while the handle still stands
};
