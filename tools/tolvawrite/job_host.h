// The writer as the tool's jobs meet it: the calls that start a planned job and tell how
// it ended, and the delivery of its statuses on the tool's own thread. The platform side
// answers it: TolvaWriter.dll and its window messages (dll_job_host.h), or the Linux
// library and its callback (linux/library_job_host.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "job_plan.h"
#include "status_sink.h"
#include "writer_api.h"

class JobHost {
public:
    // The sink of every status and notice from now on; null: none.
    virtual void SetSink(StatusSink* sink) = 0;
    // Makes the plan's call, modeless or (modal) returning when the job has ended; gives
    // what the call returned.
    virtual int Call(const JobPlan& plan, bool modal) = 0;
    // Whether no job of `kind` (TOLVA_JOB_DEVICE, TOLVA_JOB_DISK) runs now.
    virtual bool Ended(int kind) = 0;
    // The serial of the last job of `kind` that started; 0 when none has.
    virtual uint32_t LastSerial(int kind) = 0;
    // The last job's report into `report` (its cbSize set here); false when there is none.
    virtual bool Report(TOLVA_JOB_REPORT& report) = 0;
    // Hands what has arrived to the sink, waiting up to `milliseconds` for something.
    virtual void Deliver(uint32_t milliseconds) = 0;
    // Stops the running device job and returns when it has ended; safe from any thread.
    virtual void CancelJob() = 0;
    // Stops a modal job through its own dialog, on the tool's thread; nothing without one.
    virtual void CancelModal() = 0;
    // The message boxes answered since the last call, each "caption: text".
    virtual std::vector<std::string> AnsweredBoxes() = 0;
    // Why the disk library failed its last opening, in its words; empty when it cannot tell.
    virtual std::string DiskReason() = 0;

protected:
    ~JobHost() = default;
};
