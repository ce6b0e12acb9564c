// Learns the worker thread of each job that TolvaWriter.dll starts, patched at the DLL's
// import of CreateThread, so that the tool can wait for a modeless job to end: its last
// status message is posted moments before the worker returns, and a job whose
// boot loader step fails may post none at all.
#pragma once
#include <windows.h>

#include <memory>
#include <mutex>

#include "import_patch.h"
#include "owned_handle.h"

class WorkerWatch {
public:
    explicit WorkerWatch(HMODULE dll);
    ~WorkerWatch();
    WorkerWatch(const WorkerWatch&) = delete;
    WorkerWatch& operator=(const WorkerWatch&) = delete;

    bool active() const { return m_patch && m_patch->active(); }
    // A handle of the last thread the DLL started since the previous call (a copy the
    // caller owns), or none when it started no thread.
    OwnedHandle Take();

private:
    static HANDLE WINAPI Replacement(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                     LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD threadId);

    std::unique_ptr<ImportPatch> m_patch;
    std::mutex m_lock;
    OwnedHandle m_started;
};
