#include "fleet_run.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "console_cancel.h"
#include "device_list.h"
#include "drive_lock.h"
#include "file_checks.h"
#include "host_system.h"
#include "job_record.h"
#include "plan_run.h"
#include "stopwatch.h"
#include "worker_args.h"
#include "worker_process.h"
#include "worker_protocol.h"

namespace {

constexpr DWORD kRedrawMs = 250;

// One device's worker and what it has said.
struct Worker {
    char letter = 0;
    WorkerProcess process;
    Stopwatch clock;
    double seconds = 0;     // from its start to its end
    DWORD exitCode = kExitJobFailed;
    bool started = false;
    bool ended = false;
    std::string startError;  // why it could not start
    // Written by the reader thread, read by the drawing thread, under the fleet's lock.
    WorkerEvent last;               // the last progress or wait event
    DeviceRate rate;
    std::vector<WorkerEvent> jobs;  // its jobs' ends
    std::string deviceReason;       // its own word on why the device did not pass
    std::string lastText;           // its last plain line, for a worker that ends early
    int drawnTenth = -1;            // piped output: the tenth of the last line printed
    std::string drawnState;
};

std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// What a worker's exit code says of its device.
const char* Verdict(const Worker& w)
{
    if (w.exitCode == kExitSuccess)
        return "passed";
    return w.exitCode == kExitCancelled ? "CANCELLED" : "FAILED";
}

class Fleet {
public:
    Fleet(ToolSession& session, const std::vector<std::string>& args, ProgressForm form)
        : m_session(session), m_args(args), m_form(form)
    {
    }

    void Add(char letter);
    void Run(unsigned cap);
    void CancelAll();
    bool cancelled();
    int Summary();

private:
    void Start(Worker& w);
    void OnLine(Worker& w, const std::string& line);
    void PrintPiped(Worker& w);
    void Draw();
    std::string LiveLine(const Worker& w) const;
    std::string Why(const Worker& w) const;

    ToolSession& m_session;
    const std::vector<std::string>& m_args;
    ProgressForm m_form;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::mutex m_lock;
    bool m_cancelled = false;
    Stopwatch m_clock;
    COORD m_top = {};  // the console row of the first device's line
};

void Fleet::Add(char letter)
{
    auto w = std::make_unique<Worker>();
    w->letter = letter;
    m_workers.push_back(std::move(w));
}

void Fleet::Start(Worker& w)
{
    const std::vector<std::string> args = WorkerArgs(m_args, w.letter, m_session.record.runId, {});
    w.clock.Restart();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        w.started = true;
    }
    const std::string error = w.process.Start(ProgramFolder() + "tolvawrite.exe", args,
                                              [this, &w](const std::string& line) { OnLine(w, line); });
    std::lock_guard<std::mutex> hold(m_lock);
    w.startError = error;
    w.started = error.empty();
    if (!w.started) {
        // It never ran: that device failed, the others go on.
        w.ended = true;
        w.exitCode = kExitJobFailed;
        if (!m_session.RecordDevice(w.letter, "failed", w.startError))
            w.startError += "; its record could not be written";
    }
}

void Fleet::OnLine(Worker& w, const std::string& line)
{
    const WorkerEvent event = ParseWorkerLine(line);
    std::lock_guard<std::mutex> hold(m_lock);
    switch (event.kind) {
    case WorkerEvent::Kind::JobEnd: w.jobs.push_back(event); break;
    case WorkerEvent::Kind::DeviceEnd: w.deviceReason = event.text; break;
    case WorkerEvent::Kind::Text: w.lastText = line.empty() ? w.lastText : line; break;
    default:
        w.last = event;
        w.rate.Note(event, w.clock.Seconds());
        if (m_form == ProgressForm::Lines)
            PrintPiped(w);
    }
}

// Piped: a line when a device's state changes or its file passes a tenth, as each event
// comes, so that no tenth is lost between two redraws.
void Fleet::PrintPiped(Worker& w)
{
    const WorkerEvent& e = w.last;
    const std::string state = w.ended ? "end" : e.kind == WorkerEvent::Kind::Progress ? e.job + e.file : "wait";
    const int tenth = e.kind == WorkerEvent::Kind::Progress ? e.percent / 10 : -1;
    // A search that finds the device at once is not worth a line.
    const bool quickWait = !w.ended && e.kind == WorkerEvent::Kind::Wait && e.seconds == 0;
    if (quickWait || (state == w.drawnState && tenth == w.drawnTenth))
        return;
    w.drawnState = state;
    w.drawnTenth = tenth;
    printf("%s\n", LiveLine(w).c_str());
    fflush(stdout);
}

std::string Fleet::LiveLine(const Worker& w) const
{
    const std::string drive = std::string(1, w.letter) + ":";
    if (w.ended && !w.started)
        return drive + "  FAILED (not started: " + w.startError + ")";
    if (w.ended)
        return drive + "  " + Verdict(w) + " (exit " + std::to_string(w.exitCode) + ")";
    if (!w.started)
        return drive + "  waiting for its turn (--jobs)";
    return drive + "  " + DescribeProgress(w.last, w.rate, w.clock.Seconds());
}

void Fleet::Draw()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_form != ProgressForm::InPlace)
        return;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (size_t i = 0; i < m_workers.size(); ++i) {
        std::string line = LiveLine(*m_workers[i]);
        line.resize(79, ' ');
        COORD at = {0, static_cast<SHORT>(m_top.Y + i)};
        SetConsoleCursorPosition(out, at);
        fputs(line.c_str(), stdout);
        fflush(stdout);
    }
}

void Fleet::Run(unsigned cap)
{
    if (m_form == ProgressForm::InPlace) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        for (size_t i = 0; i < m_workers.size(); ++i)
            fputs("\n", stdout);
        fflush(stdout);
        if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
            m_top = {0, static_cast<SHORT>(info.dwCursorPosition.Y - static_cast<SHORT>(m_workers.size()))};
    }
    for (;;) {
        std::vector<HANDLE> running;
        std::vector<Worker*> owners;
        size_t waiting = 0;
        for (auto& w : m_workers) {
            if (w->started && !w->ended) {
                running.push_back(w->process.process());
                owners.push_back(w.get());
            } else if (!w->started && !w->ended) {
                ++waiting;
            }
        }
        // The next devices start as room is made; after a Ctrl+C none does.
        if (waiting > 0 && !cancelled() && (cap == 0 || running.size() < cap)) {
            for (auto& w : m_workers) {
                if (!w->started && !w->ended) {
                    Start(*w);
                    break;
                }
            }
            continue;
        }
        if (running.empty())
            break;
        const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE, kRedrawMs);
        // A wait that fails returns at once: the loop must not spin on it.
        if (r == WAIT_FAILED)
            Sleep(kRedrawMs);
        if (r < WAIT_OBJECT_0 + running.size()) {
            Worker& w = *owners[r - WAIT_OBJECT_0];
            const DWORD code = w.process.Finish();  // its output ends with the process
            std::lock_guard<std::mutex> hold(m_lock);
            w.exitCode = code;
            w.seconds = w.clock.Seconds();
            w.ended = true;
            if (m_form == ProgressForm::Lines)
                PrintPiped(w);
        }
        Draw();
    }
    // Devices that never got their turn (a Ctrl+C came first).
    for (auto& w : m_workers) {
        if (!w->started && !w->ended) {
            w->ended = true;
            w->exitCode = kExitCancelled;
            w->startError = "not started: cancelled before its turn";
        }
    }
    Draw();
    if (m_form == ProgressForm::InPlace) {
        COORD below = {0, static_cast<SHORT>(m_top.Y + m_workers.size())};
        SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), below);
    }
}

void Fleet::CancelAll()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_cancelled = true;
    for (auto& w : m_workers)
        w->process.Cancel();
}

bool Fleet::cancelled()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_cancelled;
}

std::string Fleet::Why(const Worker& w) const
{
    if (!w.startError.empty())
        return w.startError;
    for (const WorkerEvent& j : w.jobs) {
        if (j.outcome != "succeeded")
            return j.job + " " + j.outcome + ": " + j.text;
    }
    if (!w.deviceReason.empty())
        return w.deviceReason;
    return w.lastText.empty() ? "the worker ended with exit " + std::to_string(w.exitCode) : w.lastText;
}

int Fleet::Summary()
{
    std::lock_guard<std::mutex> hold(m_lock);
    uint64_t bytes = 0;
    std::string failed, cancelled;
    size_t passed = 0, cancels = 0;
    printf("summary per device:\n");
    for (auto& w : m_workers) {
        uint64_t deviceBytes = 0;
        for (const WorkerEvent& j : w->jobs)
            deviceBytes += j.bytes;
        bytes += deviceBytes;
        char times[32];
        snprintf(times, sizeof times, "%.2f s", w->seconds);
        const std::string drive = std::string(1, w->letter) + ":";
        if (w->exitCode == kExitSuccess) {
            ++passed;
            printf("  %s  passed  %s in %s  %s\n", drive.c_str(), FormatBytes(deviceBytes).c_str(), times,
                   FormatRate(deviceBytes, w->seconds).c_str());
            continue;
        }
        cancels += w->exitCode == kExitCancelled ? 1 : 0;
        std::string& list = w->exitCode == kExitCancelled ? cancelled : failed;
        list += (list.empty() ? "" : ", ") + drive;
        printf("  %s  %s  %s\n", drive.c_str(), Verdict(*w), Why(*w).c_str());
    }
    const size_t failures = m_workers.size() - passed;
    const double seconds = m_clock.Seconds();
    printf("%s: %zu passed, %zu failed%s%s; %s in %.2f s, %s in all\n", Plural(m_workers.size(), "device").c_str(),
           passed, failures - cancels, failed.empty() ? "" : (" (" + failed + ")").c_str(),
           cancelled.empty() ? "" : (", " + std::to_string(cancels) + " cancelled (" + cancelled + ")").c_str(),
           FormatBytes(bytes).c_str(), seconds, FormatRate(bytes, seconds).c_str());
    fflush(stdout);
    // No device is never a pass, nor a run whose records are not all written.
    if (passed == m_workers.size() && passed > 0 && !m_session.recordFailed)
        return kExitSuccess;
    return m_cancelled ? kExitCancelled : kExitJobFailed;
}

// The devices present that this run leaves alone, each recorded: "F: busy, H: no answer
// to the probe".
std::string PassOver(ToolSession& session, std::string& letters)
{
    std::string free, said;
    for (char l : letters) {
        if (DriveBusy(l, session.LockPath(l))) {
            said += std::string(said.empty() ? "" : ", ") + l + ": busy";
            session.RecordDevice(l, "busy", std::string("the device on ") + l + ": is being driven by another tolvawrite");
        } else {
            free += l;
        }
    }
    for (char l : UsbDrivesWithoutDevice(letters)) {
        said += std::string(said.empty() ? "" : ", ") + l + ": no answer to the probe";
        session.RecordDevice(l, "refused", std::string("the USB drive ") + l + ": did not answer the Tolva probe");
    }
    letters = free;
    return said;
}

}  // namespace

int RunAll(ToolSession& session, const std::vector<std::string>& args, const std::string& present, ProgressForm form)
{
    DWORD mode = 0;
    // Lines redrawn in place need a console to move on.
    if (form != ProgressForm::Lines && !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        form = ProgressForm::Lines;
    std::string letters = present;
    const std::string passedOver = PassOver(session, letters);
    if (session.recordFailed)
        printf("--json: the records of the devices passed over are not all written: the run fails\n");
    Fleet fleet(session, args, form);
    ConsoleCancel cancel([&](int press) {
        if (press > 1)
            return false;
        fleet.CancelAll();
        return true;
    });
    printf("running on %s: %s%s\n", Plural(letters.size(), "device").c_str(), DriveList(letters).c_str(),
           passedOver.empty() ? "" : (" (passed over: " + passedOver + ")").c_str());
    fflush(stdout);
    for (char letter : letters)
        fleet.Add(letter);
    fleet.Run(session.line.options.jobs);
    return fleet.Summary();
}
