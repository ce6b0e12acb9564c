// JobWorker: one kind's job as its host sees it, the same for both kinds. A job runs from
// the call that starts it until its worker has told its last status (a call that waits
// for its job: until the call returns); WaitForJobEnd waits until the worker itself has
// ended. One worker thread at a time; each is joined exactly once, by whoever waits for it
// first, by the next start or by the library's unloading.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace linuxside {

class JobWorker {
public:
    JobWorker() = default;
    // Stops a worker that still runs, and waits for it.
    ~JobWorker();
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    // The call that starts a job: false when a job of this kind runs (or is being
    // started). True: the job runs from now until EndCall and the worker's end.
    bool BeginCall();
    // The call, past its refusals, starts a job: it takes the next serial of `serials`,
    // the one count of both kinds.
    void TakeSerial(std::atomic<uint32_t>& serials) { m_serial = ++serials; }
    // The starting call returns.
    void EndCall();
    // Starts the worker on `body`, after joining a previous worker that has told its
    // last status. False when no thread can be made.
    bool Start(std::function<void()> body);
    // The worker tells its last status now: a host may start the next job from here on.
    void LastStatusTold();

    // The starting call of a host that waits for its job: until the worker has ended.
    void AwaitWorker();
    // Sets the cancel request and waits for the worker; returns at once (not joining)
    // when asked on the worker's own thread. 0.
    uint32_t Stop();
    // Waits up to `milliseconds` (UINT32_MAX: no limit) until neither a starting call nor
    // a worker runs. False when something still runs; at once when asked on the thread of
    // the starting call or of the worker itself, which would wait for itself.
    bool WaitForEnd(uint32_t milliseconds);
    // Whether the job runs for its host: a starting call, or a worker before its last
    // status.
    bool Running() const;
    uint32_t Serial() const { return m_serial; }
    // A worker made in place of another (a new world) goes on from that one's last serial.
    void ContinueFrom(const JobWorker& before) { m_serial = before.m_serial.load(); }

    std::atomic<uint8_t> cancel{0};

private:
    // Joins an ended worker; the lock is given up meanwhile.
    void JoinEnded(std::unique_lock<std::mutex>& hold);

    mutable std::mutex m_lock;  // guards the members below
    std::condition_variable m_changed;
    std::thread m_thread;
    bool m_inCall = false;
    std::thread::id m_callThread;
    bool m_workerRunning = false;  // the body has not returned
    bool m_lastTold = true;        // the running worker has told its last status
    bool m_joining = false;        // one waiter is joining m_thread
    uint64_t m_generation = 0;     // counts the workers started
    std::atomic<uint32_t> m_serial{0};
};

}  // namespace linuxside
