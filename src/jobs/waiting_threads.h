// The threads that wait inside this library, without a limit, for a job's worker
// (WaitForJobEnd, CancelDownload). Such a thread reads no posted message until its wait ends, so a post to
// one of its windows that waits for the queue to empty would wait on the very thread that
// waits for it: the post gives up, and the waiting thread learns the end from its wait.
#pragma once
#include <windows.h>

// For its lifetime, the calling thread counts as waiting, when `counts` (a wait without a
// limit: one with a limit ends by itself, and the thread reads its queue again).
class C_WaitingThread {
public:
    explicit C_WaitingThread(bool counts = true);
    ~C_WaitingThread();
    C_WaitingThread(const C_WaitingThread&) = delete;
    C_WaitingThread& operator=(const C_WaitingThread&) = delete;

private:
    DWORD m_nThread;
};

// Whether `thread` waits inside this library now.
bool IsWaitingInLibrary(DWORD thread);
