// The jobs' host on Linux: libtolvawriter's C API. Its callback runs on the job's worker
// thread; each status is copied there (its text lives only during the call) and queued,
// and the tool's thread hands the queue to the sink as it delivers. Cancel notices of the
// signal thread go through the same queue, so that the sink hears everything on one
// thread, in order.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>

#include "job_host.h"

class LibraryJobHost : public JobHost {
public:
    LibraryJobHost() = default;
    LibraryJobHost(const LibraryJobHost&) = delete;
    LibraryJobHost& operator=(const LibraryJobHost&) = delete;

    // Queues a cancel notice for the sink; safe from any thread.
    void Notify(CancelNotice notice);

    void SetSink(StatusSink* sink) override;
    int Call(const JobPlan& plan, bool modal) override;
    bool Ended(int kind) override;
    uint32_t LastSerial(int kind) override;
    bool Report(TOLVA_JOB_REPORT& report) override;
    void Deliver(uint32_t milliseconds) override;
    void CancelJob() override;
    void CancelModal() override {}  // the signal's thread has stopped the job itself
    std::vector<std::string> AnsweredBoxes() override { return {}; }  // the library shows none
    std::string DiskReason() override { return ""; }  // the library's texts say it all

private:
    struct Event {
        bool notice = false;
        CancelNotice cancel = CANCEL_JOB;
        std::string text;
        int code = 0;
    };

    static void OnStatus(void* context, const char* text, int code);
    void Queue(Event event);

    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<Event> m_events;     // guarded by m_lock
    StatusSink* m_sink = nullptr;   // not owned; used on the tool's thread only
};
