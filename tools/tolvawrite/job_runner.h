// Runs one planned job through the DLL and waits for its end. Modeless: the job posts its
// status to the tool's window while this thread reads the messages; the job has ended
// when the DLL says that no job of its kind runs any more (WaitForJobEnd), which holds
// only after its last message was posted. The outcome is the DLL's own: the report of
// the job that this call started, told by its serial; a call that started no job (a
// refusal) is told by its messages. Modal: the DLL's own dialog runs the job.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "TolvaWriter.h"
#include "message_box_log.h"
#include "job_gate.h"
#include "job_plan.h"
#include "progress_view.h"
#include "status_reader.h"
#include "status_window.h"
#include "stopwatch.h"
#include "writer_dll.h"

struct JobOutcome {
    std::string state = "failed";  // "succeeded", "failed", "cancelled"; "skipped" for a job not run
    uint64_t bytes = 0;            // as the DLL reported them done
    double seconds = 0;
    std::string reason;            // the first failure text as read, else the last text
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
    // `boxes` may be null: a modal run then leaves the DLL's message boxes to the user.
    // `drive` is the letter the run is held to, or 0.
    JobRunner(WriterDll& dll, StatusWindow& window, ProgressView& view, JobGate& gate, MessageBoxLog* boxes,
              char drive, PlanDeadline deadline);
    // The window forgets this sink: a message that comes later finds none.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    JobOutcome Run(const JobPlan& plan, bool modal);

    void OnStatus(const std::string& text, LPARAM code) override;
    void OnCancelRequest(CancelNotice notice) override;
    void OnBoxes() override;

private:
    // Calls the plan's export; returns what it returned.
    int Call(const JobPlan& plan, int modal);
    void RunModeless(const JobPlan& plan);
    void RunModal(const JobPlan& plan);
    bool Ended() const;
    int Kind() const;
    // The serial of the last job of the plan's kind that started.
    DWORD LastSerial() const;
    void StopAtDeadline();
    void ReadReport(const JobPlan& plan, JobOutcome& outcome);

    WriterDll& m_dll;
    StatusWindow& m_window;
    ProgressView& m_view;
    JobGate& m_gate;
    MessageBoxLog* m_boxes;  // not owned; may be null
    char m_drive;
    PlanDeadline m_deadline;
    const JobPlan* m_plan = nullptr;
    bool m_modal = false;
    bool m_started = false;
    DWORD m_serial = 0;  // of the job this call started; 0: it started none
    bool m_timedOut = false;
    int m_modalResult = 1;
    std::optional<StatusReader> m_reader;
};

// The job's bytes as the report gives them: the sum over its steps.
uint64_t ReportedBytes(const TOLVA_JOB_REPORT& report);
// What went wrong, in words: the reason, the failing file, the first differing byte,
// the system's error code and the device's answer, as far as the report knows them.
std::string Explain(const JobOutcome& outcome);
