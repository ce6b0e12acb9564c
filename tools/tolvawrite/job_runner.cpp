#include "job_runner.h"

#include <cstdio>

#include "job_record.h"
#include "stopwatch.h"

namespace {

constexpr uint32_t kPollMs = 200;  // how often a running job is looked at between statuses

std::string Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string FileName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

}  // namespace

uint64_t ReportedBytes(const TOLVA_JOB_REPORT& report)
{
    uint64_t bytes = 0;
    for (uint32_t b : report.bytesDone)
        bytes += b;
    return bytes;
}

std::string Explain(const JobOutcome& outcome)
{
    std::string why = outcome.reason;
    if (!outcome.hasReport)
        return why;
    const TOLVA_JOB_REPORT& r = outcome.report;
    if (r.failedFile[0] && r.firstDifference == TOLVA_NO_OFFSET)
        why += std::string(why.empty() ? "" : " ") + "(" + FileName(r.failedFile) + ")";
    if (r.firstDifference != TOLVA_NO_OFFSET)
        why += ": " + FileName(r.failedFile) + " differs from the device at byte " + std::to_string(r.firstDifference) +
               " (" + Hex(r.firstDifference) + ")";
    if (r.errorCode)
        why += std::string(", ") + kErrorCodeName + " " + std::to_string(r.errorCode);
    if (!outcome.diskReason.empty())
        why += " (" + outcome.diskReason + ")";
    if (r.scsiStatus)
        why += ", SCSI status " + Hex(r.scsiStatus) + " sense " + Hex(r.senseKey) + "/" + Hex(r.asc) + "/" + Hex(r.ascq);
    return why;
}

std::string PlanDeadline::Reason() const
{
    char text[96];
    snprintf(text, sizeof text, "timed out: the plan ran longer than --timeout %.0f s", seconds);
    return text;
}

JobRunner::JobRunner(JobHost& host, ProgressView& view, JobGate& gate, std::string where, PlanDeadline deadline)
    : m_host(host), m_view(view), m_gate(gate), m_where(std::move(where)), m_deadline(deadline)
{
    m_host.SetSink(this);
}

JobRunner::~JobRunner() { m_host.SetSink(nullptr); }

int JobRunner::Kind() const { return m_plan->IsDeviceJob() ? TOLVA_JOB_DEVICE : TOLVA_JOB_DISK; }

uint32_t JobRunner::LastSerial() const { return m_host.LastSerial(Kind()); }

JobOutcome JobRunner::Run(const JobPlan& plan, bool modal)
{
    m_plan = &plan;
    m_modal = modal;
    m_started = false;
    m_timedOut = false;
    m_reader.emplace(plan, m_view, m_where);
    m_view.StartJob(CommandName(plan.kind));
    JobOutcome outcome;
    outcome.started = UtcNow();
    const Stopwatch clock;
    const uint32_t before = LastSerial();
    if (modal)
        RunModal(plan);
    else
        RunModeless(plan);
    m_gate.Ended();
    const uint32_t after = LastSerial();
    m_serial = after != before ? after : 0;
    outcome.seconds = clock.Seconds();
    outcome.ended = UtcNow();
    if (!m_started) {
        outcome.state = "cancelled";
        outcome.reason = "not started: cancelled before";
    } else {
        ReadReport(plan, outcome);
    }
    if (m_timedOut) {
        outcome.state = "failed";
        outcome.reason = m_deadline.Reason() + (outcome.reason.empty() ? "" : " (" + outcome.reason + ")");
    }
    m_view.EndJob(outcome.bytes);
    m_reader.reset();
    m_plan = nullptr;
    return outcome;
}

void JobRunner::ReadReport(const JobPlan& plan, JobOutcome& outcome)
{
    const int kind = plan.IsDeviceJob() ? TOLVA_JOB_DEVICE : TOLVA_JOB_DISK;
    // An earlier job's report is never taken for this one's.
    outcome.hasReport = m_serial != 0 && m_host.Report(outcome.report) && outcome.report.jobKind == kind &&
                        outcome.report.jobSerial == m_serial;
    const StatusReader& r = *m_reader;
    if (outcome.hasReport) {
        const TOLVA_JOB_REPORT& report = outcome.report;
        outcome.state = report.result == 0 ? "succeeded" : report.cancelled ? "cancelled" : "failed";
        // A report without byte counts (a DLL that keeps only the outcome) leaves the
        // bytes to the progress the DLL posted, or, in its dialog, to its success.
        uint64_t totals = 0;
        for (uint32_t t : report.bytesTotal)
            totals += t;
        const uint64_t shown = m_modal ? (report.result == 0 ? plan.TotalBytes() : 0) : m_view.BytesDone();
        outcome.bytes = totals > 0 ? ReportedBytes(report) : shown;
        outcome.reason = r.failedSeen() ? r.firstFailure() : std::string(report.finalText);
    } else {
        // No report of this kind of job: it never ran (a refusal); the messages tell.
        outcome.state = m_modal ? (m_modalResult == 0 ? "succeeded" : "failed")
                                : (r.succeededSeen() && !r.failedSeen() ? "succeeded" : "failed");
        outcome.bytes = m_view.BytesDone();
        outcome.reason = r.failedSeen() ? r.firstFailure() : "the DLL gave no report of the job";
    }
    if (outcome.succeeded())
        outcome.reason.clear();
    // The disk library keeps the reason of a failed opening until the next opening succeeds.
    if (outcome.hasReport && kind == TOLVA_JOB_DISK && outcome.report.errorCode)
        outcome.diskReason = m_host.DiskReason();
}

bool JobRunner::Ended() const { return m_host.Ended(Kind()); }

// The deadline stops a device job as Ctrl+C would, without ending the run: the plan
// fails and the tool goes on to its next device. A disk job cannot be stopped.
void JobRunner::StopAtDeadline()
{
    if (m_timedOut || !m_deadline.passed())
        return;
    m_timedOut = true;
    if (m_plan->IsDeviceJob()) {
        m_view.Message("  " + m_deadline.Reason() + ": stopping the device job");
        m_gate.Stop();
    } else {
        m_view.Message("  " + m_deadline.Reason() + ": a removable-disk job cannot be stopped, it goes on");
    }
}

void JobRunner::RunModeless(const JobPlan& plan)
{
    m_started = m_gate.Start(plan.IsDeviceJob(), [&] { m_host.Call(plan, false); });
    if (!m_started)
        return;
    m_host.Deliver(0);
    while (!Ended()) {
        m_host.Deliver(kPollMs);
        m_view.Tick();
        StopAtDeadline();
    }
    // The last statuses were sent before the job ended.
    m_host.Deliver(0);
    m_view.EndFile();
}

void JobRunner::RunModal(const JobPlan& plan)
{
    m_view.Message("  the job runs in TolvaWriter's own dialog");
    m_started = m_gate.Start(plan.IsDeviceJob(), [&] { m_modalResult = m_host.Call(plan, true); });
    m_host.Deliver(0);
    if (m_started)
        m_view.Message(m_modalResult == 0 ? "  succeeded (the DLL returned 0)" : "  failed (the DLL returned 1)");
}

void JobRunner::OnStatus(const std::string& text, intptr_t code)
{
    if (m_reader)
        m_reader->OnStatus(text, code);
}

// The console's handler has already stopped a device job; this only tells what happens.
void JobRunner::OnCancelRequest(CancelNotice notice)
{
    if (!m_plan)
        return;
    if (notice == STOP_AFTER_DEVICE) {
        m_view.Message("  Ctrl+C: the loop ends after this device (Ctrl+C again stops its job now)");
    } else if (m_modal) {
        m_view.Message("  cancelling: pressing Cancel on the job's dialog");
        m_host.CancelModal();
    } else if (m_plan->IsDeviceJob()) {
        m_view.Message("  cancelling the device job");
    } else {
        m_view.Message("  a removable-disk job cannot be cancelled: it goes on (Ctrl+C again ends the tool now)");
    }
}

void JobRunner::OnBoxes()
{
    for (const std::string& box : m_host.AnsweredBoxes())
        m_view.Message("  message box answered: " + box);
}
