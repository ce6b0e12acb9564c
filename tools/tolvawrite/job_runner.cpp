/*
 * Runs one planned job at a time through the DLL and gathers its result in a JobOutcome. Run sets
 * the plan and the status reader for the length of the job, so status texts and cancel requests
 * outside it are ignored. For a modeless job this thread pumps messages until the DLL's worker
 * ends, and the reader decides on success; a modal job stays inside the export call, whose return
 * value decides. A cancel that is accepted rules out success in both cases.
 */
#include "job_runner.h"

#include "stopwatch.h"

namespace {

// Presses Cancel on the job dialog of a modal run: it belongs to this thread; the
// DLL's message boxes belong to the job's worker and stay untouched.
BOOL CALLBACK PressCancel(HWND hwnd, LPARAM)
{
    char className[16];
    // "#32770" is the window class of dialogs. The message is posted, so the dialog handles it in
    // its own message loop and not inside this enumeration.
    if (GetClassNameA(hwnd, className, sizeof className) && lstrcmpA(className, "#32770") == 0)
        PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

// Lets the exports see a left-out optional image as a null pointer instead of an empty name.
const char* NullWhenEmpty(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// Message boxes may end their text with line breaks; one line is printed per box.
std::string OneLine(const std::string& text)
{
    std::string line = text;
    for (char& c : line) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

}  // namespace

JobRunner::JobRunner(WriterDll& dll, StatusWindow& window, ProgressView& view, WorkerWatch& watch,
                     MessageBoxLog* boxes)
    : m_dll(dll), m_window(window), m_view(view), m_watch(watch), m_boxes(boxes)
{
    // The window keeps calling this object, so the runner must stay alive while messages are
    // pumped.
    m_window.SetSink(this);
}

JobOutcome JobRunner::Run(const JobPlan& plan, bool modal)
{
    // Set before the export is called, because a modal call handles messages and a cancel request
    // can arrive inside it.
    m_plan = &plan;
    m_modal = modal;
    m_cancelled = false;
    m_reader.emplace(plan, m_view);
    m_view.Reset();
    const Stopwatch clock;
    JobOutcome outcome = modal ? RunModal(plan) : RunModeless(plan);
    outcome.seconds = clock.Seconds();
    outcome.cancelled = m_cancelled;
    m_reader.reset();
    m_plan = nullptr;
    return outcome;
}

JobOutcome JobRunner::RunModeless(const JobPlan& plan)
{
    Call(plan, 0);
    // The export has posted any refusal before it returned; a job that started has a worker.
    OwnedHandle worker = m_watch.Take();
    // A refused job has no worker and skips the loop. WAIT_OBJECT_0 + 1 means that messages are
    // waiting; any other result, the worker's end or a failed wait, leaves the loop.
    while (worker) {
        HANDLE h = worker.get();
        if (MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0 + 1)
            break;
        PumpWaitingMessages();
    }
    // Handles what the worker posted just before it ended; without this the final status could
    // miss the reader.
    PumpWaitingMessages();
    m_view.EndFile();
    JobOutcome outcome;
    outcome.succeeded = m_reader->Succeeded() && !m_cancelled;
    outcome.bytes = outcome.succeeded ? plan.TotalBytes() : m_view.BytesDone();
    return outcome;
}

JobOutcome JobRunner::RunModal(const JobPlan& plan)
{
    m_view.Message("  the job runs in TolvaWriter's own dialog");
    const int result = Call(plan, 1);
    // The handle is dropped without a wait, since the call above has already returned the job's
    // result.
    m_watch.Take();
    PumpWaitingMessages();
    JobOutcome outcome;
    outcome.succeeded = result == 0 && !m_cancelled;
    outcome.bytes = outcome.succeeded ? plan.TotalBytes() : 0;
    m_view.Message(result == 0 ? "  succeeded (the DLL returned 0)" : "  failed (the DLL returned 1)");
    return outcome;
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

void JobRunner::OnCancelRequest()
{
    if (!m_plan)
        return;
    // Tested before the job kind, so a modal disk job can be cancelled through its dialog, while a
    // modeless one goes on and is not marked cancelled.
    if (m_modal) {
        m_cancelled = true;
        m_view.Message("  cancelling: pressing Cancel on the job's dialog");
        EnumThreadWindows(GetCurrentThreadId(), &PressCancel, 0);
    } else if (m_plan->IsDeviceJob()) {
        m_cancelled = true;
        m_view.Message("  cancelling the device job");
        // Returns when the worker has ended; its last messages are waiting in the queue.
        m_dll.CancelDownload();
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
