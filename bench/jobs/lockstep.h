// A job and its fair ceiling in flight at once, taking turns: each hands the turn to the
// other at every `step` percent of its progress and waits for it to come back. So both
// meet the machine's load of the same seconds, in many short turns, where two runs one
// after the other would each meet a load of their own. A turn changes inside the post of
// a progress message (the probes call OnPost on the posting thread), between two blocks,
// where neither side holds anything the other needs.
//
// Each side's time, the host thread's CPU and the wineserver's are summed over that
// side's own turns; its device commands are counted on its own thread.
#pragma once
#include <windows.h>

#include <cstdint>

#include "framework/handle.h"
#include "framework/lock.h"
#include "server_cpu.h"

struct LockstepSide {
    double seconds = 0;     // over its own turns, from its start to its final post
    double hostCpu = 0;     // the host thread's CPU in its turns
    double serverCpu = 0;   // the wineserver's, or negative when unknown
    double workerCpu = -1;  // its posting thread's, at its final post
    LPARAM final = 0;       // its final status (0: none came)
    long posts = 0;
    long commands = 0;
    uint64_t moved = 0;
    // Its time when its last file's progress first reached each tenth (0 to 10);
    // negative for a tenth that never came.
    double tenthAt[11] = {};
};

class Lockstep {
public:
    // Made on the host's thread; `host` is a real handle to it, for its CPU, and `window`
    // the host window.
    Lockstep(HANDLE host, HWND window, const ServerCpu& server);
    ~Lockstep();
    Lockstep(const Lockstep&) = delete;
    Lockstep& operator=(const Lockstep&) = delete;

    // Before a pair: fresh figures, turns every `step` percent.
    void Arm(int step);
    // The host is about to start side 0, or side 1 when a WM_BENCH_CALL asks for it (as
    // side 0 first hands over its turn, or ends): its turn begins, and the next thread
    // other than the host's that posts or sends a command is that side.
    void Starting(int side);
    LockstepSide side(int side) const;
    // The host could not start `side`: it counts as failed, and the other side goes on.
    void Abandon(int side);

    // On the posting thread, before the post of a status message.
    void OnPost(LPARAM code);
    // On the thread that sent a device command, after it; `moved` bytes of data.
    void OnCommand(uint64_t moved);

private:
    int SideOf(DWORD thread, bool final);
    // OnPost's part under the lock: whether the posting side has handed its turn over and
    // waits for it to come back.
    bool TakePost(int side, LPARAM code);
    void Record(int side, LPARAM code);
    void HandOver(int side);
    void BeginTurn(int side);
    void EndTurn(int side);
    double Now() const;
    double ServerSeconds() const;

    mutable CCriticalSection m_lock;
    HANDLE m_host;  // not owned
    const ServerCpu& m_server;
    HWND m_window;  // not owned
    CHandle m_go[2];  // auto-reset, the side's turn has come
    int m_step = 10;
    int m_pending = -1;  // the side started and not yet seen on a thread
    int m_turn = -1;
    DWORD m_threads[2] = {};
    bool m_finished[2] = {};
    LPARAM m_lastPercent[2] = {-1, -1};
    uint64_t m_fileStart[2] = {};  // the side's bytes moved when its current file began
    LockstepSide m_sides[2];
    double m_turnStart = 0;
    double m_hostAtStart = 0;
    double m_serverAtStart = 0;
    double m_frequency = 1;
    const DWORD m_hostThread;  // its calls into the DLL belong to no side
};
