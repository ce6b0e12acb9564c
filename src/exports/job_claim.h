// JobGate and JobClaim: one job object per kind, so a call while that kind's job runs must
// leave it alone. A job runs from the call that starts it until its modal dialog has
// ended, or, modelessly, until its worker has posted the job's last message.
//
// The calls that start a job hold the gate as a job for as long as the call lasts (the
// whole modal run); the short calls of the host API (the device choice, the device list)
// hold it as a call. A claim that finds the gate held by a short call on another thread
// waits for it: such a call ends on its own within moments, and refusing would read, to
// the caller, as a job that runs when none does. A claim that finds a job, or its own
// thread's call further up the stack (a call from inside a modal dialog's message loop),
// is refused at once. While a job's claim waits, new short calls are refused as if the
// job ran: a host thread that calls them in a loop would otherwise keep the gate taken.
#pragma once
#include "framework/lock.h"
#include "jobs/progress_dlg.h"

class JobGate {
public:
    enum class Holder { Call, Job };

    JobGate() = default;
    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;

private:
    friend class JobClaim;
    // Takes the gate for `thread`; false with the holder's thread and kind when it is held,
    // or (as held by a job) for a short call while a job's claim waits.
    bool TryTake(DWORD thread, Holder holder, DWORD* heldBy, Holder* heldAs);
    void Give();
    // A job's claim begins or ends waiting for a short call.
    void JobWaits(bool waits);

    CCriticalSection m_lock;
    DWORD m_nOwner = 0;  // the holding call's thread; 0 when free; guarded by m_lock
    Holder m_holder = Holder::Call;
    int m_nJobsWaiting = 0;  // guarded by m_lock
};

class JobClaim {
public:
    JobClaim(JobGate& gate, const C_ProgressDlg& job, JobGate::Holder holder);
    ~JobClaim();
    JobClaim(const JobClaim&) = delete;
    JobClaim& operator=(const JobClaim&) = delete;

    // False: the kind's job runs, or is being started; nothing may change.
    bool held() const { return m_bHeld; }

private:
    JobGate& m_gate;
    bool m_bHeld = false;
};

extern JobGate g_deviceJobGate;
extern JobGate g_diskJobGate;
