#include "jobs/waiting_threads.h"

#include "framework/lock.h"

namespace {

// A few threads wait at a time; one more than that many finds no free place and is not
// counted, which only makes a post to its windows as patient as before.
constexpr int PLACES = 32;

class WaitingThreads {
public:
    bool Enter(DWORD thread)
    {
        CLock lock(m_lock);
        for (DWORD& place : m_threads)
            if (place == 0) {
                place = thread;
                return true;
            }
        return false;
    }
    void Leave(DWORD thread)
    {
        CLock lock(m_lock);
        for (DWORD& place : m_threads)
            if (place == thread) {
                place = 0;
                return;
            }
    }
    bool Contains(DWORD thread)
    {
        CLock lock(m_lock);
        for (DWORD place : m_threads)
            if (place == thread)
                return true;
        return false;
    }

private:
    CCriticalSection m_lock;
    DWORD m_threads[PLACES] = {};  // 0: a free place; guarded by m_lock
};

WaitingThreads g_waitingThreads;

}  // namespace

C_WaitingThread::C_WaitingThread(bool counts) : m_nThread(counts ? GetCurrentThreadId() : 0)
{
    if (m_nThread != 0 && !g_waitingThreads.Enter(m_nThread))
        m_nThread = 0;
}

C_WaitingThread::~C_WaitingThread()
{
    if (m_nThread != 0)
        g_waitingThreads.Leave(m_nThread);
}

bool IsWaitingInLibrary(DWORD thread) { return g_waitingThreads.Contains(thread); }
