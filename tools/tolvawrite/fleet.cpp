#include "fleet.h"

#include <cstdio>

#include "plan_run.h"
#include "worker_args.h"
#include "worker_child.h"
#include "worker_protocol.h"

namespace {

constexpr unsigned kRedrawMs = 250;

}  // namespace

// One device's worker and what it has said.
struct Fleet::Worker {
    std::string name, drive, tag;
    std::unique_ptr<WorkerChild> process = NewWorkerChild();
    Stopwatch clock;
    double seconds = 0;     // from its start to its end
    int exitCode = kExitJobFailed;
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

namespace {

// What a worker's exit code says of its device.
const char* Verdict(int exitCode)
{
    if (exitCode == kExitSuccess)
        return "passed";
    return exitCode == kExitCancelled ? "CANCELLED" : "FAILED";
}

}  // namespace

std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

Fleet::Fleet(FleetSetup setup) : m_setup(std::move(setup)) {}

// Every worker has been waited for by Run: the children end before the fleet does.
Fleet::~Fleet() = default;

void Fleet::Add(const std::string& name, const std::string& drive, const std::string& tag)
{
    auto w = std::make_unique<Worker>();
    w->name = name;
    w->drive = drive;
    w->tag = tag;
    m_workers.push_back(std::move(w));
}

void Fleet::Start(Worker& w)
{
    const std::vector<std::string> args = WorkerArgs(m_setup.args, w.drive, w.tag, m_setup.runId, {});
    w.clock.Restart();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        w.started = true;
    }
    const std::string error =
        w.process->Start(WorkerProgram(), args, [this, &w](const std::string& line) { OnLine(w, line); });
    std::lock_guard<std::mutex> hold(m_lock);
    w.startError = error;
    w.started = error.empty();
    if (!w.started) {
        // It never ran: that device failed, the others go on.
        w.ended = true;
        w.exitCode = kExitJobFailed;
        if (!m_setup.record(w.name, "failed", w.startError))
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
        if (m_setup.form == ProgressForm::Lines)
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
    if (w.ended && !w.started)
        return w.name + "  FAILED (not started: " + w.startError + ")";
    if (w.ended)
        return w.name + "  " + Verdict(w.exitCode) + " (exit " + std::to_string(w.exitCode) + ")";
    if (!w.started)
        return w.name + "  waiting for its turn (--jobs)";
    return w.name + "  " + DescribeProgress(w.last, w.rate, w.clock.Seconds());
}

void Fleet::Draw()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_setup.form != ProgressForm::InPlace)
        return;
    for (size_t i = 0; i < m_workers.size(); ++i)
        m_lines.Draw(i, LiveLine(*m_workers[i]));
}

void Fleet::Ended(Worker& w)
{
    const int code = w.process->Finish();  // its output ends with the process
    std::lock_guard<std::mutex> hold(m_lock);
    w.exitCode = code;
    w.seconds = w.clock.Seconds();
    w.ended = true;
    if (m_setup.form == ProgressForm::Lines)
        PrintPiped(w);
}

void Fleet::Run(unsigned cap)
{
    if (m_setup.form == ProgressForm::InPlace)
        m_lines.Begin(m_workers.size());
    for (;;) {
        std::vector<WorkerChild*> running;
        std::vector<Worker*> owners;
        size_t waiting = 0;
        for (auto& w : m_workers) {
            if (w->started && !w->ended) {
                running.push_back(w->process.get());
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
        const int ended = WaitForWorkerEnd(running, kRedrawMs);
        if (ended >= 0)
            Ended(*owners[static_cast<size_t>(ended)]);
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
    if (m_setup.form == ProgressForm::InPlace)
        m_lines.End();
}

void Fleet::CancelAll()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_cancelled = true;
    for (auto& w : m_workers)
        w->process->Cancel();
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
        if (w->exitCode == kExitSuccess) {
            ++passed;
            printf("  %s  passed  %s in %s  %s\n", w->name.c_str(), FormatBytes(deviceBytes).c_str(), times,
                   FormatRate(deviceBytes, w->seconds).c_str());
            continue;
        }
        cancels += w->exitCode == kExitCancelled ? 1 : 0;
        std::string& list = w->exitCode == kExitCancelled ? cancelled : failed;
        list += (list.empty() ? "" : ", ") + w->name;
        printf("  %s  %s  %s\n", w->name.c_str(), Verdict(w->exitCode), Why(*w).c_str());
    }
    const size_t failures = m_workers.size() - passed;
    const double seconds = m_clock.Seconds();
    printf("%s: %zu passed, %zu failed%s%s; %s in %.2f s, %s in all\n", Plural(m_workers.size(), "device").c_str(),
           passed, failures - cancels, failed.empty() ? "" : (" (" + failed + ")").c_str(),
           cancelled.empty() ? "" : (", " + std::to_string(cancels) + " cancelled (" + cancelled + ")").c_str(),
           FormatBytes(bytes).c_str(), seconds, FormatRate(bytes, seconds).c_str());
    fflush(stdout);
    // No device is never a pass, nor a run whose records are not all written.
    if (passed == m_workers.size() && passed > 0 && !m_setup.recordFailed())
        return kExitSuccess;
    return m_cancelled ? kExitCancelled : kExitJobFailed;
}
