#include "lockstep.h"

#include "TolvaWriter.h"
#include "bench_host.h"
#include "dll_probes.h"

namespace {

bool IsFinal(LPARAM code) { return code == STATUS_FAILED || code == STATUS_SUCCEEDED; }

// Turns change only within a file once this much of it has moved: a write job's loader
// files (a few KiB, ending with the device's restart) move within one turn, before the
// fair ceiling opens the device.
constexpr uint64_t TURN_AFTER_BYTES = 1u << 20;

}  // namespace

Lockstep::Lockstep(HANDLE host, HWND window, const ServerCpu& server)
    : m_host(host),
      m_server(server),
      m_window(window),
      m_go{CHandle(CreateEventA(nullptr, FALSE, FALSE, nullptr)), CHandle(CreateEventA(nullptr, FALSE, FALSE, nullptr))},
      m_hostThread(GetCurrentThreadId())
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    m_frequency = double(frequency.QuadPart);
}

Lockstep::~Lockstep() = default;

void Lockstep::Arm(int step)
{
    CLock hold(m_lock);
    m_step = step;
    m_pending = m_turn = -1;
    for (int side = 0; side < 2; ++side) {
        m_threads[side] = 0;
        m_finished[side] = false;
        m_lastPercent[side] = -1;
        m_fileStart[side] = 0;
        m_sides[side] = LockstepSide();
        for (double& at : m_sides[side].tenthAt)
            at = -1;
        ResetEvent(m_go[side].Get());
    }
}

void Lockstep::Starting(int side)
{
    CLock hold(m_lock);
    m_pending = side;
    m_turn = side;
    BeginTurn(side);
}

LockstepSide Lockstep::side(int side) const
{
    CLock hold(m_lock);
    return m_sides[side];
}

double Lockstep::Now() const
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / m_frequency;
}

double Lockstep::ServerSeconds() const { return m_server.seconds(); }

// The CPU figures first, the clock last: reading them is in neither side's time.
void Lockstep::BeginTurn(int side)
{
    (void)side;
    m_hostAtStart = ThreadCpuSeconds(m_host);
    m_serverAtStart = ServerSeconds();
    m_turnStart = Now();
}

void Lockstep::EndTurn(int side)
{
    LockstepSide& figures = m_sides[side];
    figures.seconds += Now() - m_turnStart;
    figures.hostCpu += ThreadCpuSeconds(m_host) - m_hostAtStart;
    const double server = ServerSeconds();
    if (figures.serverCpu >= 0)
        figures.serverCpu = server >= 0 && m_serverAtStart >= 0 ? figures.serverCpu + server - m_serverAtStart : -1;
}

// Called with the lock held. A thread first seen while a side is pending becomes that
// side; -1 for a thread of neither side. The host's own thread is of neither, except
// that a final it posts (a job refused at its call) ends the pending side.
int Lockstep::SideOf(DWORD thread, bool final)
{
    for (int side = 0; side < 2; ++side)
        if (m_threads[side] == thread)
            return side;
    if (m_pending < 0)
        return -1;
    if (thread == m_hostThread)
        return final ? m_pending : -1;
    const int side = m_pending;
    m_threads[side] = thread;
    m_pending = -1;
    return side;
}

void Lockstep::Abandon(int side)
{
    CLock hold(m_lock);
    m_finished[side] = true;
    m_sides[side].final = STATUS_FAILED;
    if (m_pending == side)
        m_pending = -1;
    HandOver(side);
}

void Lockstep::OnCommand(uint64_t moved)
{
    const DWORD thread = GetCurrentThreadId();
    int side = m_threads[0] == thread ? 0 : m_threads[1] == thread ? 1 : -1;
    if (side < 0) {
        CLock hold(m_lock);
        side = SideOf(thread, false);
    }
    if (side < 0)
        return;
    // Only the side's own thread counts here; the host reads the figures after its end.
    ++m_sides[side].commands;
    m_sides[side].moved += moved;
}

// The wait for the turn to come back is outside the lock, which the other side needs to
// hand it back.
void Lockstep::OnPost(LPARAM code)
{
    int side = -1;
    bool yielded = false;
    {
        CLock hold(m_lock);
        side = SideOf(GetCurrentThreadId(), IsFinal(code));
        yielded = TakePost(side, code);
    }
    if (yielded)
        WaitForSingleObject(m_go[side].Get(), INFINITE);
}

bool Lockstep::TakePost(int side, LPARAM code)
{
    if (side >= 0)
        ++m_sides[side].posts;
    if (side < 0 || m_finished[side] || m_turn != side)
        return false;
    if (IsFinal(code)) {
        EndTurn(side);
        m_finished[side] = true;
        m_sides[side].final = code;
        m_sides[side].workerCpu = ThreadCpuSeconds(GetCurrentThread());
        HandOver(side);
        return false;
    }
    if (code < 0 || code > 100 || code == m_lastPercent[side])
        return false;
    Record(side, code);
    const bool yield = code % m_step == 0 && code != 0 && code != 100 && !m_finished[1 - side] &&
                       m_sides[side].moved - m_fileStart[side] >= TURN_AFTER_BYTES;
    if (yield) {
        EndTurn(side);
        HandOver(side);
    }
    return yield;
}

// A new file starts at a lower percentage: its marks replace the earlier file's.
void Lockstep::Record(int side, LPARAM code)
{
    LockstepSide& figures = m_sides[side];
    if (code < m_lastPercent[side]) {
        for (double& at : figures.tenthAt)
            at = -1;
        m_fileStart[side] = figures.moved;
    }
    m_lastPercent[side] = code;
    if (code % 10 == 0)
        figures.tenthAt[code / 10] = figures.seconds + (Now() - m_turnStart);
}

// Called with the lock held, after the side's turn has ended: the other side's turn
// begins, or the host is asked to start it.
void Lockstep::HandOver(int side)
{
    const int other = 1 - side;
    if (m_finished[other])
        return;
    if (m_threads[other] == 0 && m_pending != other) {
        m_turn = -1;
        PostMessageA(m_window, WM_BENCH_CALL, 0, 0);
        return;
    }
    m_turn = other;
    BeginTurn(other);
    SetEvent(m_go[other].Get());
}
