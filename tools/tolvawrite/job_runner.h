// Runs one planned job through the writer and waits for its end. Modeless: the job sends
// its statuses while this thread reads them; the job has ended when the writer says that
// no job of its kind runs any more (WaitForJobEnd), which holds only after its last
// status was sent. The outcome is the writer's own: the report of the job that this call
// started, told by its serial; a call that started no job (a refusal) is told by its
// statuses. Modal: the call returns when the job has ended (on Windows the DLL's own
// dialog runs it).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "job_gate.h"
#include "job_host.h"
#include "job_plan.h"
#include "progress_view.h"
#include "status_reader.h"
#include "stopwatch.h"
#include "writer_api.h"

struct JobOutcome {
    std::string state = "failed";  // "succeeded", "failed", "cancelled"; "skipped" for a job not run
    uint64_t bytes = 0;            // as the DLL reported them done
    double seconds = 0;
    std::string reason;            // the first failure text as read, else the last text
    std::string diskReason;        // a failed disk job: why the disk library failed, in its words
    std::string started, ended;    // UTC, as the records give them; empty for a job not run
    bool hasReport = false;
    TOLVA_JOB_REPORT report{};

    bool succeeded() const { return state == "succeeded"; }
};

// A deadline for a device's plan (--timeout): the running job is stopped when it passes.
struct PlanDeadline {
    const Stopwatch* clock = nullptr;  // not owned; null: no deadline
    double seconds = 0;

    bool passed() const { return clock && clock->Seconds() >= seconds; }
    std::string Reason() const;
};

class JobRunner : public StatusSink {
public:
    // `where` says where the device is looked for ("on E:", "on any drive").
    JobRunner(JobHost& host, ProgressView& view, JobGate& gate, std::string where, PlanDeadline deadline);
    // The host forgets this sink: a status that comes later finds none.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    JobOutcome Run(const JobPlan& plan, bool modal);

    void OnStatus(const std::string& text, intptr_t code) override;
    void OnCancelRequest(CancelNotice notice) override;
    void OnBoxes() override;

private:
    void RunModeless(const JobPlan& plan);
    void RunModal(const JobPlan& plan);
    bool Ended() const;
    int Kind() const;
    // The serial of the last job of the plan's kind that started.
    uint32_t LastSerial() const;
    void StopAtDeadline();
    void ReadReport(const JobPlan& plan, JobOutcome& outcome);

    JobHost& m_host;
    ProgressView& m_view;
    JobGate& m_gate;
    std::string m_where;
    PlanDeadline m_deadline;
    const JobPlan* m_plan = nullptr;
    bool m_modal = false;
    bool m_started = false;
    uint32_t m_serial = 0;  // of the job this call started; 0: it started none
    bool m_timedOut = false;
    int m_modalResult = 1;
    std::optional<StatusReader> m_reader;
};

// The job's bytes as the report gives them: the sum over its steps.
uint64_t ReportedBytes(const TOLVA_JOB_REPORT& report);
// What went wrong, in words: the reason, the failing file, the first differing byte,
// the system's error code and the device's answer, as far as the report knows them.
std::string Explain(const JobOutcome& outcome);
