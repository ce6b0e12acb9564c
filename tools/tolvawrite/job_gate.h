// Where Ctrl+C meets the job: the cancel handler's thread stops a running device job at
// once, from its own thread, instead of queueing a request behind the job's statuses.
// The gate keeps the handler and the tool's thread from crossing: no job starts after a
// cancel, and the writer's cancel is called only while a device job of this tool runs.
#pragma once
#include <atomic>
#include <mutex>

#include "job_host.h"

class JobGate {
public:
    explicit JobGate(JobHost& host) : m_host(host) {}
    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;

    // Runs `start` (the writer's call) unless a cancel came first; false then.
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
    JobHost& m_host;
    std::mutex m_lock;
    std::atomic<bool> m_cancelled{false};
    bool m_deviceJob = false;  // a device job started and has not been seen to end
};
