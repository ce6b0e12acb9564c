/*
 * Runs the plan on several devices by starting one child process per drive letter and following
 * them until the last has ended. A reader thread per worker turns its piped output into events;
 * the calling thread redraws from these and collects the exit codes. One mutex guards what the
 * threads share, since the Ctrl+C handler also walks the workers, on a thread of its own. All
 * starts must come before Wait, which counts the workers once at its beginning, and Summary relies
 * on the times and exit codes that Wait fills in.
 */
#include "fleet_run.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "console_cancel.h"
#include "device_list.h"
#include "file_checks.h"
#include "owned_handle.h"
#include "plan_run.h"
#include "stopwatch.h"
#include "worker_files.h"
#include "worker_protocol.h"

namespace {

// Also the longest time that the live lines stand still, as Wait uses it as its timeout.
constexpr DWORD kRedrawMs = 250;

// Quoted for the command line's parser: backslashes before the closing quote are doubled
// (a folder path ends with one), quotes inside are escaped.
std::string Quoted(const std::string& arg)
{
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote. One backslash and a quote become three
        // backslashes and a quote, while the one in "a\b" stays single.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// One device's worker and what it has said.
struct Worker {
    char letter = 0;
    OwnedHandle process;
    OwnedHandle input;   // the write end of its input: closing it cancels
    OwnedHandle output;  // the read end of its output
    WorkerFiles files;
    std::thread reader;
    Stopwatch clock;
    double seconds = 0;   // from its start to its end
    // Starts as a failure, so that a worker whose code has not been read does not count as passed.
    DWORD exitCode = kExitJobFailed;
    bool ended = false;
    // Written by the reader thread, read by the drawing thread, under the fleet's lock.
    WorkerEvent last;             // the last progress or wait event
    std::vector<WorkerEvent> jobs;  // its jobs' ends
    std::string lastText;         // its last plain line, for a worker that ends early
    int drawnTenth = -1;          // piped output: the tenth of the last line printed
    std::string drawnState;
};

class Fleet {
public:
    Fleet(const std::vector<std::string>& args, ProgressForm form) : m_args(args), m_form(form) {}

    bool Start(char letter, std::string& error);
    void Wait();
    void CancelAll();
    bool cancelled();
    int Summary();

private:
    void Read(Worker& w);
    void Draw();
    std::string LiveLine(const Worker& w) const;
    static std::string CommandLineFor(const std::vector<std::string>& args, char letter);

    const std::vector<std::string>& m_args;
    ProgressForm m_form;
    // Held by pointer: each reader thread keeps a reference to its Worker, which must not move
    // when the vector grows.
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::mutex m_lock;
    bool m_cancelled = false;
    Stopwatch m_clock;
    COORD m_top = {};  // the console row of the first device's line
};

std::string Fleet::CommandLineFor(const std::vector<std::string>& args, char letter)
{
    std::string line = Quoted(ProgramFolder() + "tolvawrite.exe");
    for (const std::string& a : args) {
        // Passed on, --all would make each worker start a fleet of its own. The drive takes its
        // place: for 'E' the line ends in "--drive E:".
        if (a != "--all") {
            line += ' ';
            line += Quoted(a);
        }
    }
    line += " --worker --progress lines --drive ";
    line += letter;
    return line + ":";
}

bool Fleet::Start(char letter, std::string& error)
{
    auto w = std::make_unique<Worker>();
    error = w->files.Prepare(m_args, ProgramFolder(), letter);
    if (!error.empty())
        return false;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) {
        error = "cannot make a pipe (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    OwnedHandle childIn(inRead), parentIn(inWrite);
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
        error = "cannot make a pipe (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // childOut closes when Start returns. While the parent held that write end, the reader would
    // never see the output end.
    OwnedHandle parentOut(outRead), childOut(outWrite);
    // The parent's ends must not reach any child: a worker holding a copy of the write end would
    // keep the input open after CancelAll closes it here.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    // Errors share the output pipe, so a worker's last words before an early end can reach
    // lastText.
    si.hStdError = outWrite;
    PROCESS_INFORMATION pi = {};
    std::string command = CommandLineFor(w->files.args(), letter);
    // Without a console of their own the workers see no Ctrl+C: this parent stops them.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &si,
                        &pi)) {
        error = "cannot start the worker for " + std::string(1, letter) + ": (error " +
                std::to_string(GetLastError()) + ")";
        return false;
    }
    CloseHandle(pi.hThread);
    w->clock.Restart();
    w->letter = letter;
    w->process = OwnedHandle(pi.hProcess);
    w->input = std::move(parentIn);
    w->output = std::move(parentOut);
    // Taken before the move below empties `w`; the Worker itself stays where it is.
    Worker& worker = *w;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_workers.push_back(std::move(w));
    }
    worker.reader = std::thread(&Fleet::Read, this, std::ref(worker));
    return true;
}

void Fleet::Read(Worker& w)
{
    std::string pending;
    char buffer[4096];
    DWORD n = 0;
    // Fails or gives 0 bytes once the last write end is closed, which ends the thread.
    while (ReadFile(w.output.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
        pending.append(buffer, n);
        // A read may hold several lines or stop inside one: "ab\ncd" yields "ab", and "cd" waits
        // for the next read.
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const WorkerEvent event = ParseWorkerLine(line);
            std::lock_guard<std::mutex> hold(m_lock);
            if (event.kind == WorkerEvent::Kind::JobEnd)
                w.jobs.push_back(event);
            else if (event.kind == WorkerEvent::Kind::Text)
                w.lastText = line.empty() ? w.lastText : line;
            else
                w.last = event;
        }
    }
}

std::string Fleet::LiveLine(const Worker& w) const
{
    const std::string drive = std::string(1, w.letter) + ":";
    if (w.ended)
        return drive + "  " + (w.exitCode == kExitSuccess ? "passed" : "FAILED") + " (exit " +
               std::to_string(w.exitCode) + ")";
    const WorkerEvent& e = w.last;
    if (e.kind == WorkerEvent::Kind::Wait)
        return drive + "  waiting for the device " + std::to_string(e.seconds) + " s";
    if (e.kind != WorkerEvent::Kind::Progress)
        return drive + "  starting";
    char percent[8];
    snprintf(percent, sizeof percent, "%3d%%", e.percent);
    const double seconds = w.clock.Seconds();
    // Both counts are unsigned, so a plain subtraction would wrap if more were done than planned.
    const uint64_t left = e.planTotal > e.planDone ? e.planTotal - e.planDone : 0;
    // Before a hundredth of the plan has moved the rate says nothing yet.
    const std::string timeLeft = e.planDone * 100 < e.planTotal ? "--:--" : TimeLeft(left, e.planDone, seconds);
    return drive + "  " + e.job + "  " + e.file + "  " + percent + "  " + FormatRate(e.planDone, seconds) + "  " +
           timeLeft + " left";
}

void Fleet::Draw()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_form == ProgressForm::InPlace) {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        for (size_t i = 0; i < m_workers.size(); ++i) {
            std::string line = LiveLine(*m_workers[i]);
            // Fixed width: blanks wipe out what a longer earlier line left, and a long line is cut
            // so that it does not wrap on an 80-column console.
            line.resize(79, ' ');
            COORD at = {0, static_cast<SHORT>(m_top.Y + i)};
            SetConsoleCursorPosition(out, at);
            fputs(line.c_str(), stdout);
            fflush(stdout);
        }
        return;
    }
    // Piped: a line when a device's state changes or its file passes a tenth.
    for (auto& w : m_workers) {
        const WorkerEvent& e = w->last;
        const std::string state = w->ended ? "end" : e.kind == WorkerEvent::Kind::Progress ? e.job + e.file : "wait";
        const int tenth = e.kind == WorkerEvent::Kind::Progress ? e.percent / 10 : -1;
        // 41 and 49 percent share tenth 4 and print once; 50 prints again. A new job or file
        // changes the state and prints even in the same tenth.
        if (state == w->drawnState && tenth == w->drawnTenth)
            continue;
        w->drawnState = state;
        w->drawnTenth = tenth;
        printf("%s\n", LiveLine(*w).c_str());
    }
    fflush(stdout);
}

void Fleet::Wait()
{
    if (m_form == ProgressForm::InPlace) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        // Reserves one row per device, and any scrolling happens now. With 3 workers and the
        // cursor then on row 12, the lines are rows 9 to 11.
        for (size_t i = 0; i < m_workers.size(); ++i)
            fputs("\n", stdout);
        fflush(stdout);
        if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
            m_top = {0, static_cast<SHORT>(info.dwCursorPosition.Y - static_cast<SHORT>(m_workers.size()))};
    }
    for (size_t left = m_workers.size(); left > 0;) {
        std::vector<HANDLE> running;
        std::vector<Worker*> owners;
        for (auto& w : m_workers) {
            if (!w->ended) {
                running.push_back(w->process.get());
                owners.push_back(w.get());
            }
        }
        const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE, kRedrawMs);
        // A wait that fails returns at once: the loop must not spin on it.
        if (r == WAIT_FAILED)
            Sleep(kRedrawMs);
        // A timeout and a failed wait both return values above this range and fall through to the
        // redraw.
        if (r < WAIT_OBJECT_0 + running.size()) {
            Worker& w = *owners[r - WAIT_OBJECT_0];
            // Joined before the lock is taken: the reader needs the same lock for its last lines,
            // and holding it here would block both for ever. After the join the events are
            // complete.
            w.reader.join();  // its output ends with the process
            std::lock_guard<std::mutex> hold(m_lock);
            GetExitCodeProcess(w.process.get(), &w.exitCode);
            w.seconds = w.clock.Seconds();
            w.ended = true;
            --left;
        }
        Draw();
    }
    if (m_form == ProgressForm::InPlace) {
        COORD below = {0, static_cast<SHORT>(m_top.Y + m_workers.size())};
        SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), below);
    }
}

void Fleet::CancelAll()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_cancelled = true;
    // Replacing the handle closes the pipe, which the worker's input watcher takes as a cancel.
    // The process is not killed, so Wait still collects its exit code.
    for (auto& w : m_workers)
        w->input = OwnedHandle();
}

bool Fleet::cancelled()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_cancelled;
}

int Fleet::Summary()
{
    std::lock_guard<std::mutex> hold(m_lock);
    uint64_t bytes = 0;
    std::string failed;
    int passed = 0;
    printf("summary per device:\n");
    for (auto& w : m_workers) {
        uint64_t deviceBytes = 0;
        std::string why;
        for (const WorkerEvent& j : w->jobs) {
            deviceBytes += j.bytes;
            // The first job that did not succeed gives the reason; later ones do not replace it.
            if (why.empty() && j.outcome != "succeeded")
                why = j.job + " " + j.outcome + ": " + j.text;
        }
        bytes += deviceBytes;
        char times[32];
        snprintf(times, sizeof times, "%.2f s", w->seconds);
        const std::string drive = std::string(1, w->letter) + ":";
        // The exit code decides, not the job events; those supply the byte count and the reason.
        if (w->exitCode == kExitSuccess) {
            ++passed;
            printf("  %s  passed  %s in %s  %s\n", drive.c_str(), FormatBytes(deviceBytes).c_str(), times,
                   FormatRate(deviceBytes, w->seconds).c_str());
        } else {
            if (why.empty())
                why = w->lastText.empty() ? "the worker ended with exit " + std::to_string(w->exitCode) : w->lastText;
            failed += (failed.empty() ? "" : ", ") + drive;
            printf("  %s  FAILED  %s\n", drive.c_str(), why.c_str());
        }
    }
    // Counted from the fleet's construction, so the total rate includes the starting of the
    // workers, and devices that overlap are not added up: two of 10 s side by side count as about
    // 10 s, not 20.
    const double seconds = m_clock.Seconds();
    printf("%zu devices: %d passed, %zu failed%s; %s in %.2f s, %s in all\n", m_workers.size(), passed,
           m_workers.size() - passed, failed.empty() ? "" : (" (" + failed + ")").c_str(), FormatBytes(bytes).c_str(),
           seconds, FormatRate(bytes, seconds).c_str());
    fflush(stdout);
    if (static_cast<size_t>(passed) == m_workers.size())
        return kExitSuccess;
    return m_cancelled ? kExitCancelled : kExitJobFailed;
}

}  // namespace

int RunAll(const std::vector<std::string>& args, const std::string& letters, ProgressForm form)
{
    DWORD mode = 0;
    // Lines redrawn in place need a console to move on.
    if (form != ProgressForm::Lines && !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        form = ProgressForm::Lines;
    // Declared before `cancel` and so destroyed after it: the handler, which refers to the fleet,
    // is gone first.
    Fleet fleet(args, form);
    ConsoleCancel cancel([&](int press) {
        // The second press goes to the system, which ends this process.
        if (press > 1)
            return false;
        fleet.CancelAll();
        return true;
    });
    printf("running on %zu devices: %s\n", letters.size(), DriveList(letters).c_str());
    for (char letter : letters) {
        std::string error;
        // A Ctrl+C while the workers start stops those started; no further one starts.
        if (fleet.cancelled())
            break;
        if (!fleet.Start(letter, error)) {
            fprintf(stderr, "tolvawrite: %s\n", error.c_str());
            // One device that cannot start stops the rest, but Wait below must still run to join
            // the reader threads of those already started.
            fleet.CancelAll();
            break;
        }
    }
    fleet.Wait();
    return fleet.Summary();
}
