#include "socket_line.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "arrival_watch.h"
#include "console_cancel.h"
#include "drive_lock.h"
#include "file_checks.h"
#include "host_system.h"
#include "line_loop.h"
#include "line_socket.h"
#include "plan_run.h"
#include "stopwatch.h"
#include "worker_args.h"
#include "worker_process.h"
#include "worker_protocol.h"

namespace {

constexpr DWORD kPollMs = 500;

enum class SocketState { Free, Writing, Done };

// One drive letter of the line and the device on it.
struct Socket {
    char letter = 0;
    SocketState state = SocketState::Free;
    std::unique_ptr<WorkerProcess> worker;
    Stopwatch clock;
    bool busySaid = false;  // a device another run drives, said once while it stays
    SocketWorkerLines lines;  // written by the worker's reader thread, under the line's lock
};

class Line {
public:
    Line(ToolSession& session, const std::vector<std::string>& args) : m_session(session), m_args(args) {}

    int Run();
    void StopAfterDevices() { m_stopAfter = true; }
    void StopNow();

private:
    bool Writing(char letter) const;
    size_t WritingCount() const;
    void Start(Socket& s);
    void OnLine(Socket& s, const std::string& line);
    void EndDevice(Socket& s);
    void Look(const std::string& volumes, const std::string& present);
    // The letters not to probe: sockets being written or waiting to be taken off, and
    // devices that another run still holds.
    std::string Known();
    void Say(const std::string& line);

    ToolSession& m_session;
    const std::vector<std::string>& m_args;
    std::map<char, Socket> m_sockets;
    ArrivalWatch m_watch;
    std::mutex m_lock;  // the sockets' worker fields and the console
    std::atomic<bool> m_stopAfter{false};
    std::atomic<bool> m_stopNow{false};
    int m_stopsSaid = 0;  // Ctrl+C presses told so far
    LineCounts m_counts;
};

void Line::Say(const std::string& line)
{
    std::lock_guard<std::mutex> hold(m_lock);
    printf("%s\n", line.c_str());
    fflush(stdout);
}

bool Line::Writing(char letter) const
{
    const auto it = m_sockets.find(letter);
    return it != m_sockets.end() && it->second.state == SocketState::Writing;
}

size_t Line::WritingCount() const
{
    size_t n = 0;
    for (const auto& [letter, s] : m_sockets)
        n += s.state == SocketState::Writing ? 1 : 0;
    return n;
}

void Line::StopNow()
{
    m_stopAfter = true;
    m_stopNow = true;
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& [letter, s] : m_sockets) {
        if (s.worker)
            s.worker->Cancel();
    }
}

void Line::OnLine(Socket& s, const std::string& line)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const std::string progress = s.lines.Take(line, s.clock.Seconds());
    if (progress.empty())
        return;
    printf("%c:  %s\n", s.letter, progress.c_str());
    fflush(stdout);
}

void Line::Start(Socket& s)
{
    std::vector<std::string> extra;
    if (m_session.station && m_session.station->scripted())
        extra = {"--arrival", std::to_string(m_session.station->ArrivalOn(s.letter))};
    {
        std::lock_guard<std::mutex> hold(m_lock);
        s.lines = SocketWorkerLines{};
    }
    ++m_counts.started;
    Say(std::string(1, s.letter) + ":  a device arrived: writing it (device " + std::to_string(m_counts.started) +
        " of the line)");
    s.clock.Restart();
    s.worker = std::make_unique<WorkerProcess>();
    s.state = SocketState::Writing;
    const std::string error =
        s.worker->Start(ProgramFolder() + "tolvawrite.exe",
                        WorkerArgs(m_args, s.letter, m_session.record.runId, extra),
                        [this, &s](const std::string& line) { OnLine(s, line); });
    if (!error.empty()) {
        // It never ran: that device failed; the socket waits for it to be taken off.
        m_session.RecordDevice(s.letter, "failed", error);
        s.worker.reset();
        s.state = SocketState::Done;
        ++m_counts.failures;
        Say(BigLine(s.letter, false, m_counts.passes, m_counts.failures, "not started: " + error));
    }
}

void Line::EndDevice(Socket& s)
{
    const DWORD code = s.worker->Finish();
    s.worker.reset();
    s.state = SocketState::Done;
    const bool passed = m_counts.Ended(static_cast<int>(code));
    std::string why;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        why = s.lines.Why(static_cast<int>(code));
    }
    Say(BigLine(s.letter, passed, m_counts.passes, m_counts.failures, passed ? "" : why));
}

std::string Line::Known()
{
    std::string known;
    for (auto& [letter, s] : m_sockets) {
        if (s.state != SocketState::Free || (s.busySaid && DriveBusy(letter, m_session.LockPath(letter))))
            known += letter;
    }
    return known;
}

// One look at the line: ended devices, devices taken off (their volume gone), devices
// arrived.
void Line::Look(const std::string& volumes, const std::string& present)
{
    for (auto& [letter, s] : m_sockets) {
        if (s.state == SocketState::Writing && WaitForSingleObject(s.worker->process(), 0) == WAIT_OBJECT_0)
            EndDevice(s);
        if (volumes.find(letter) != std::string::npos)
            continue;
        if (s.state == SocketState::Done) {
            s.state = SocketState::Free;
            Say(std::string(1, letter) + ":  taken off: the socket is free");
        }
        s.busySaid = false;
    }
    const uint32_t cap = m_session.line.options.jobs;
    const uint32_t count = m_session.line.options.loopCount;
    for (char letter : present) {
        Socket& s = m_sockets[letter];
        s.letter = letter;
        if (s.state != SocketState::Free || m_stopAfter || (count && m_counts.started >= count) ||
            (cap && WritingCount() >= cap))
            continue;
        if (DriveBusy(letter, m_session.LockPath(letter))) {
            if (!s.busySaid) {
                Say(std::string(1, letter) + ":  passed over: busy (driven by another tolvawrite)");
                m_session.RecordDevice(letter, "busy",
                                       std::string("the device on ") + letter + ": is being driven by another tolvawrite");
            }
            s.busySaid = true;
            continue;
        }
        Start(s);
    }
}

int Line::Run()
{
    if (m_session.station && m_session.station->scripted())
        m_session.station->UseSockets([this](char letter) { return Writing(letter); });
    Say("a line of sockets: each drive letter is a socket; Ctrl+C ends the line after the devices being written");
    const uint32_t count = m_session.line.options.loopCount;
    for (;;) {
        std::string error;
        const std::string volumes = m_session.Volumes();
        // No probe while no device could start: it would only reach the devices being
        // written.
        const uint32_t cap = m_session.line.options.jobs;
        const bool room = !m_stopAfter && !(count && m_counts.started >= count) && !(cap && WritingCount() >= cap);
        const std::string candidates = room ? m_watch.Candidates(volumes, Known()) : "";
        std::string present;
        if (!candidates.empty()) {
            present = m_session.Probe(candidates, error);
            m_watch.Probed(candidates, present);
        }
        if (!error.empty()) {
            Say("tolvawrite: " + error);
            StopNow();
            break;
        }
        Look(volumes, present);
        if (m_stopAfter && m_stopsSaid == 0) {
            m_stopsSaid = 1;
            Say("Ctrl+C: no new device starts; the line ends when the devices being written are done (Ctrl+C "
                "again stops them now)");
        }
        if (m_stopNow && m_stopsSaid == 1) {
            m_stopsSaid = 2;
            Say("Ctrl+C again: stopping the devices being written");
        }
        const bool noMore = m_stopAfter || (count && m_counts.started >= count);
        if (noMore && WritingCount() == 0)
            break;
        Sleep(kPollMs);
    }
    // Whatever still runs (an error above) is waited for.
    for (auto& [letter, s] : m_sockets) {
        if (s.state == SocketState::Writing) {
            WaitForSingleObject(s.worker->process(), INFINITE);
            EndDevice(s);
        }
    }
    Say(m_counts.Summary());
    return m_counts.ExitCode(count, m_session.recordFailed);
}

}  // namespace

int RunLine(ToolSession& session, const std::vector<std::string>& args)
{
    Line line(session, args);
    ConsoleCancel cancel([&](int press) {
        if (press == 1)
            line.StopAfterDevices();
        else if (press == 2)
            line.StopNow();
        return press <= 2;
    });
    return line.Run();
}
