/*
 * Runs one job body at a time on its own thread and lets other threads wait for it. BeginCall
 * admits a call, Start launches the body and EndCall closes the call; the job has ended once
 * neither call nor worker is left. The flags change under m_lock, and waiters sleep on m_changed
 * until the flags they test allow them on.
 */
#include "linux/library/job_worker.h"

#include <chrono>

namespace linuxside {

JobWorker::~JobWorker()
{
    cancel = 1;
    std::unique_lock<std::mutex> hold(m_lock);
    // Another thread may have taken m_thread and be joining it; it still needs the members
    // afterwards.
    m_changed.wait(hold, [this] { return !m_joining; });
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        std::thread worker = std::move(m_thread);
        hold.unlock();
        worker.join();
    } else if (m_thread.joinable()) {
        m_thread.detach();  // the worker itself unloads the library: it cannot wait for itself
    }
}

bool JobWorker::BeginCall()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // A worker past its last status does not refuse the call, so a host can start the next job
    // from that very status.
    if (m_inCall || (m_workerRunning && !m_lastTold))
        return false;
    m_inCall = true;
    m_callThread = std::this_thread::get_id();
    // A cancel request meant for the previous job must not stop this one.
    cancel = 0;
    return true;
}

void JobWorker::AwaitWorker()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return !m_workerRunning; });
    JoinEnded(hold);
}

void JobWorker::EndCall()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_inCall = false;
    m_changed.notify_all();
}

// The thread is moved out under the lock, so a second waiter finds nothing to join, and m_joining
// holds it back until the join is done. The lock must be released for the join: the worker takes
// it after its body, and would otherwise never finish.
void JobWorker::JoinEnded(std::unique_lock<std::mutex>& hold)
{
    m_changed.wait(hold, [this] { return !m_joining; });
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return;
    m_joining = true;
    std::thread worker = std::move(m_thread);
    hold.unlock();
    worker.join();
    hold.lock();
    m_joining = false;
    m_changed.notify_all();
}

bool JobWorker::Start(std::function<void()> body)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // A previous worker is past its last status (the call was let in): it ends soon.
    JoinEnded(hold);
    // Started from the previous worker's own last status: that thread ends on its own.
    if (m_thread.joinable())
        m_thread.detach();
    m_workerRunning = true;
    m_lastTold = false;
    // A detached worker can finish after its successor has started. Worker 1 then finds the count
    // at 2 and leaves the flags to worker 2.
    const uint64_t generation = ++m_generation;
    try {
        m_thread = std::thread([this, generation, body = std::move(body)] {
            body();
            std::lock_guard<std::mutex> done(m_lock);
            if (generation != m_generation)
                return;  // a later worker runs now; its state is its own
            m_workerRunning = false;
            m_lastTold = true;
            m_changed.notify_all();
        });
    } catch (const std::system_error&) {
        // Put back as they were, or a later wait would be for a worker that never ran.
        m_workerRunning = false;
        m_lastTold = true;
        return false;
    }
    return true;
}

void JobWorker::LastStatusTold()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_lastTold = true;
    m_changed.notify_all();
}

uint32_t JobWorker::Stop()
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (!m_thread.joinable())
        return 0;
    cancel = 1;
    JoinEnded(hold);
    return 0;
}

bool JobWorker::WaitForEnd(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> hold(m_lock);
    const std::thread::id self = std::this_thread::get_id();
    const bool own = (m_inCall && m_callThread == self) || (m_thread.joinable() && m_thread.get_id() == self);
    const auto ended = [this] { return !m_inCall && !m_workerRunning; };
    if (own)
        return ended();
    // The largest value is kept apart as no limit; 0 only tests the state.
    if (milliseconds == UINT32_MAX)
        m_changed.wait(hold, ended);
    else if (!m_changed.wait_for(hold, std::chrono::milliseconds(milliseconds), ended))
        return false;
    // The worker has returned; its thread is joined here, once.
    JoinEnded(hold);
    return true;
}

bool JobWorker::Running() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_inCall || (m_workerRunning && !m_lastTold);
}

}  // namespace linuxside
