#include "job_runner.h"

#include "disk_targets.h"
#include "job_record.h"
#include "stopwatch.h"

namespace {

constexpr DWORD kPollMs = 200;  // how often a running job is looked at between messages

// Presses Cancel on the job dialog of a modal run: it belongs to this thread; the
// DLL's message boxes belong to the job's worker and stay untouched.
BOOL CALLBACK PressCancel(HWND hwnd, LPARAM)
{
    char className[16];
    if (GetClassNameA(hwnd, className, sizeof className) && lstrcmpA(className, "#32770") == 0)
        PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

const char* NullWhenEmpty(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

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
    for (DWORD b : report.bytesDone)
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
        why += ", Windows error " + std::to_string(r.errorCode);
    // USBDisk.dll keeps the reason of a failed opening until the next opening succeeds.
    if (r.jobKind == TOLVA_JOB_DISK && r.errorCode)
        if (const std::string disk = DiskLibraryReason(); !disk.empty())
            why += " (USBDisk.dll: " + disk + ")";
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

JobRunner::JobRunner(WriterDll& dll, StatusWindow& window, ProgressView& view, JobGate& gate, MessageBoxLog* boxes,
                     char drive, PlanDeadline deadline)
    : m_dll(dll), m_window(window), m_view(view), m_gate(gate), m_boxes(boxes), m_drive(drive), m_deadline(deadline)
{
    m_window.SetSink(this);
}

JobRunner::~JobRunner() { m_window.SetSink(nullptr); }

int JobRunner::Kind() const { return m_plan->IsDeviceJob() ? TOLVA_JOB_DEVICE : TOLVA_JOB_DISK; }

DWORD JobRunner::LastSerial() const
{
    DWORD serial = 0;
    m_dll.WaitForJobEnd(Kind(), 0, &serial);
    return serial;
}

JobOutcome JobRunner::Run(const JobPlan& plan, bool modal)
{
    m_plan = &plan;
    m_modal = modal;
    m_started = false;
    m_timedOut = false;
    const std::string where = m_drive ? std::string("on ") + m_drive + ":" : "on any drive";
    m_reader.emplace(plan, m_view, where);
    m_view.StartJob(CommandName(plan.kind));
    JobOutcome outcome;
    outcome.started = UtcNow();
    const Stopwatch clock;
    const DWORD before = LastSerial();
    if (modal)
        RunModal(plan);
    else
        RunModeless(plan);
    m_gate.Ended();
    const DWORD after = LastSerial();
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
    outcome.report.cbSize = sizeof outcome.report;
    const int kind = plan.IsDeviceJob() ? TOLVA_JOB_DEVICE : TOLVA_JOB_DISK;
    // An earlier job's report is never taken for this one's.
    outcome.hasReport = m_serial != 0 && m_dll.GetJobReport(&outcome.report) == 0 &&
                        outcome.report.jobKind == kind && outcome.report.jobSerial == m_serial;
    const StatusReader& r = *m_reader;
    if (outcome.hasReport) {
        const TOLVA_JOB_REPORT& report = outcome.report;
        outcome.state = report.result == 0 ? "succeeded" : report.cancelled ? "cancelled" : "failed";
        // A report without byte counts (a DLL that keeps only the outcome) leaves the
        // bytes to the progress the DLL posted, or, in its dialog, to its success.
        uint64_t totals = 0;
        for (DWORD t : report.bytesTotal)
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
}

bool JobRunner::Ended() const { return m_dll.WaitForJobEnd(Kind(), 0, nullptr) == TOLVA_JOB_ENDED; }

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
    m_started = m_gate.Start(plan.IsDeviceJob(), [&] { Call(plan, 0); });
    if (!m_started)
        return;
    PumpWaitingMessages();
    while (!Ended()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kPollMs, QS_ALLINPUT);
        PumpWaitingMessages();
        m_view.Tick();
        StopAtDeadline();
    }
    // The last messages were posted before the job ended.
    PumpWaitingMessages();
    m_view.EndFile();
}

void JobRunner::RunModal(const JobPlan& plan)
{
    m_view.Message("  the job runs in TolvaWriter's own dialog");
    m_started = m_gate.Start(plan.IsDeviceJob(), [&] { m_modalResult = Call(plan, 1); });
    PumpWaitingMessages();
    if (m_started)
        m_view.Message(m_modalResult == 0 ? "  succeeded (the DLL returned 0)" : "  failed (the DLL returned 1)");
}

int JobRunner::Call(const JobPlan& plan, int modal)
{
    const HWND host = m_window.hwnd();
    if (!plan.IsDeviceJob()) {
        const DiskCall& d = plan.disk;
        return m_dll.WriteToRemovableDisk(d.diskName.c_str(), 0, "", "", d.image1.c_str(),
                                          static_cast<int>(d.image2Offset), NullWhenEmpty(d.image2),
                                          static_cast<int>(d.image2Length), NullWhenEmpty(d.image3), host, 0, 0,
                                          modal);
    }
    const DeviceCall& c = plan.device;
    // The exports take the two names as char*; they read them and keep copies.
    std::string ubp = c.ubpFile;
    std::string writer = c.writerFile;
    if (c.hasBase)
        return m_dll.Write(c.flags, ubp.data(), writer.data(), c.sysImage1.c_str(), c.sysImage1Sectors,
                           NullWhenEmpty(c.sysImage2), c.sysImage2Sectors, static_cast<int>(c.sysDiskBase), host,
                           c.mode, static_cast<int>(c.diskOffset), static_cast<int>(c.ubpAddress), modal);
    return m_dll.WriteSysDiskOnly(c.flags, ubp.data(), writer.data(), c.sysImage1.c_str(), c.sysImage1Sectors,
                                  NullWhenEmpty(c.sysImage2), c.sysImage2Sectors, host, c.mode,
                                  static_cast<int>(c.diskOffset), static_cast<int>(c.ubpAddress), modal);
}

void JobRunner::OnStatus(const std::string& text, LPARAM code)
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
        EnumThreadWindows(GetCurrentThreadId(), &PressCancel, 0);
    } else if (m_plan->IsDeviceJob()) {
        m_view.Message("  cancelling the device job");
    } else {
        m_view.Message("  a removable-disk job cannot be cancelled: it goes on (Ctrl+C again ends the tool now)");
    }
}

void JobRunner::OnBoxes()
{
    if (!m_boxes)
        return;
    for (const BoxCall& box : m_boxes->Take())
        m_view.Message("  message box answered: " + OneLine(box.caption) + ": " + OneLine(box.text));
}
