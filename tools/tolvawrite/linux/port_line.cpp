#include "port_line.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "line_socket.h"
#include "port_wait.h"
#include "signal_cancel.h"
#include "station_loop.h"
#include "stopwatch.h"
#include "usb_ports.h"
#include "worker_args.h"
#include "worker_child.h"
#include "worker_protocol.h"

namespace {

constexpr unsigned kPollMs = 500;
// A port whose disk did not answer the probe is probed again after this long: a disk's
// node can come before its device answers, and a plain stick is not probed twice a second.
constexpr double kReprobeSeconds = 3.0;

enum class SocketState { Free, Writing, Done };

// One USB port of the line and the device on it.
struct Socket {
    std::string port;
    SocketState state = SocketState::Free;
    std::unique_ptr<WorkerChild> worker;
    Stopwatch clock;
    bool busySaid = false;     // a device another run drives, said once while it stays
    bool unanswered = false;   // probed without an answer, `clock` since then
    SocketWorkerLines lines;   // written by the worker's reader thread, under the line's lock
};

class Line {
public:
    Line(NativeSession& session, const std::vector<std::string>& args) : m_session(session), m_args(args) {}

    int Run();
    void StopAfterDevices() { m_stopAfter = true; }
    void StopNow();

private:
    bool Room() const;
    size_t WritingCount() const;
    void Start(Socket& s);
    void OnLine(Socket& s, const std::string& line);
    void EndDevice(Socket& s);
    void EndFinished();
    void FreeTakenOff(const std::vector<std::string>& ports);
    std::string Arrive(Socket& s);
    std::string Look();
    void SayStops();
    void Say(const std::string& line);

    NativeSession& m_session;
    const std::vector<std::string>& m_args;
    std::map<std::string, Socket> m_sockets;  // by port; a socket's place never moves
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

size_t Line::WritingCount() const
{
    return static_cast<size_t>(std::count_if(m_sockets.begin(), m_sockets.end(), [](const auto& entry) {
        return entry.second.state == SocketState::Writing;
    }));
}

// Whether another device may start now.
bool Line::Room() const
{
    const RunOptions& options = m_session.line.options;
    return !m_stopAfter && !(options.loopCount && m_counts.started >= options.loopCount) &&
           !(options.jobs && WritingCount() >= options.jobs);
}

void Line::StopNow()
{
    m_stopAfter = true;
    m_stopNow = true;
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& [port, s] : m_sockets)
        if (s.worker)
            s.worker->Cancel();
}

void Line::OnLine(Socket& s, const std::string& line)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const std::string progress = s.lines.Take(line, s.clock.Seconds());
    if (progress.empty())
        return;
    printf("%s  %s\n", s.port.c_str(), progress.c_str());
    fflush(stdout);
}

void Line::Start(Socket& s)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        s.lines = SocketWorkerLines{};
    }
    ++m_counts.started;
    Say(s.port + "  a device arrived: writing it (device " + std::to_string(m_counts.started) + " of the line)");
    s.clock.Restart();
    s.worker = NewWorkerChild();
    s.state = SocketState::Writing;
    const std::string error =
        s.worker->Start(WorkerProgram(), WorkerArgs(m_args, s.port, s.port, m_session.record.runId, {}),
                        [this, &s](const std::string& line) { OnLine(s, line); });
    if (error.empty())
        return;
    // It never ran: that device failed; the socket waits for it to be taken off.
    m_session.RecordDevice(DescribePort(m_session.view, s.port), "failed", error);
    s.worker.reset();
    s.state = SocketState::Done;
    ++m_counts.failures;
    Say(BigLine(s.port, false, m_counts.passes, m_counts.failures, "not started: " + error));
}

void Line::EndDevice(Socket& s)
{
    const int code = s.worker->Finish();
    s.worker.reset();
    s.state = SocketState::Done;
    const bool passed = m_counts.Ended(code);
    std::string why;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        why = s.lines.Why(code);
    }
    Say(BigLine(s.port, passed, m_counts.passes, m_counts.failures, passed ? "" : why));
}

// Every worker that has ended since the last look.
void Line::EndFinished()
{
    for (;;) {
        std::vector<WorkerChild*> running;
        std::vector<Socket*> sockets;
        for (auto& [port, s] : m_sockets) {
            if (s.state == SocketState::Writing) {
                running.push_back(s.worker.get());
                sockets.push_back(&s);
            }
        }
        const int ended = running.empty() ? -1 : WaitForWorkerEnd(running, 0);
        if (ended < 0)
            return;
        EndDevice(*sockets[static_cast<size_t>(ended)]);
    }
}

// A socket whose port shows no disk any more is free for the next device.
void Line::FreeTakenOff(const std::vector<std::string>& ports)
{
    for (auto& [port, s] : m_sockets) {
        if (std::find(ports.begin(), ports.end(), port) != ports.end())
            continue;
        if (s.state == SocketState::Done)
            Say(port + "  taken off: the socket is free");
        if (s.state != SocketState::Writing)
            s.state = SocketState::Free;
        s.busySaid = false;
        s.unanswered = false;
    }
}

// A free socket's port probed alone, and its device started when it answers and no other
// run holds it. Empty, or the library's reason when it cannot look.
std::string Line::Arrive(Socket& s)
{
    if (s.unanswered && s.clock.Seconds() < kReprobeSeconds)
        return "";
    std::string error;
    const std::vector<PortDevice> present = m_session.Present(s.port, error);
    const PortDevice* device = FindPort(present, s.port);
    s.unanswered = error.empty() && !device;
    if (s.unanswered)
        s.clock.Restart();
    if (!device)
        return error;
    if (!device->held)
        return (Start(s), "");
    if (!s.busySaid) {
        Say(s.port + "  passed over: busy (driven by another tolvawrite)");
        m_session.RecordDevice(*device, "busy", BusyReason(s.port));
    }
    s.busySaid = true;
    return "";
}

// One look at the line: ended devices, devices taken off (their disk gone), devices
// arrived. Empty, or the reason the line cannot go on.
std::string Line::Look()
{
    EndFinished();
    const std::vector<std::string> ports = UsbScsiPorts(m_session.view);
    FreeTakenOff(ports);
    for (const std::string& port : ports) {
        Socket& s = m_sockets[port];
        s.port = port;
        // No probe while no device could start: it would only reach the devices being written.
        if (s.state != SocketState::Free || !Room())
            continue;
        if (std::string error = Arrive(s); !error.empty())
            return error;
    }
    return "";
}

void Line::SayStops()
{
    if (m_stopAfter && m_stopsSaid == 0) {
        m_stopsSaid = 1;
        Say("Ctrl+C: no new device starts; the line ends when the devices being written are done (Ctrl+C "
            "again stops them now)");
    }
    if (m_stopNow && m_stopsSaid == 1) {
        m_stopsSaid = 2;
        Say("Ctrl+C again: stopping the devices being written");
    }
}

int Line::Run()
{
    Say("a line of sockets: each USB port is a socket; Ctrl+C ends the line after the devices being written");
    const uint32_t count = m_session.line.options.loopCount;
    for (;;) {
        if (std::string error = Look(); !error.empty()) {
            Say("tolvawrite: " + error);
            StopNow();
            break;
        }
        SayStops();
        const bool noMore = m_stopAfter || (count && m_counts.started >= count);
        if (noMore && WritingCount() == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    // Whatever still runs (an error above) is waited for: Finish waits for its end.
    for (auto& [port, s] : m_sockets)
        if (s.state == SocketState::Writing)
            EndDevice(s);
    Say(m_counts.Summary());
    return m_counts.ExitCode(count, m_session.recordFailed);
}

}  // namespace

int RunPortLine(NativeSession& session, const std::vector<std::string>& args)
{
    Line line(session, args);
    SignalCancel cancel([&](int press) {
        if (press == 1)
            line.StopAfterDevices();
        else if (press == 2)
            line.StopNow();
        return press <= 2;
    });
    return line.Run();
}
