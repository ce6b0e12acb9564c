// Where Ctrl+C meets the job: the console's handler thread stops a running device job
// with CancelDownload at once, from its own thread, instead of queueing a request behind
// the job's status messages. The gate keeps the handler and the tool's thread from
// crossing: no job starts after a cancel, and CancelDownload is called only while a
// device job of this tool runs.
#pragma once
#include <atomic>
#include <mutex>

#include "writer_dll.h"

class JobGate {
public:
    explicit JobGate(WriterDll& dll) : m_dll(dll) {}
    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;

    // Runs `start` (the export call) unless a cancel came first; false then.
    template <typename Call> bool Start(bool deviceJob, Call start)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_cancelled)
            return false;
        m_deviceJob = deviceJob;
        start();
        return true;
    }
    // The job has ended: a later cancel has nothing to stop.
    void Ended();
    // Marks the run cancelled and stops the running device job; returns when its worker
    // has ended. Safe from any thread.
    void Cancel();
    // Stops the running device job without cancelling the run (a deadline that passed).
    void Stop();
    bool cancelled() const { return m_cancelled; }

private:
    WriterDll& m_dll;
    std::mutex m_lock;
    std::atomic<bool> m_cancelled{false};
    bool m_deviceJob = false;  // a device job started and has not been seen to end
};
