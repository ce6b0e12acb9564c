// JobClaim: one job object per kind, so a call while that kind's job still runs must
// leave it alone. A job runs from its setup until its modal dialog has ended, or,
// modelessly, until its worker has posted the job's last message; the claim covers the
// call itself, including a call made from inside a running modal dialog's message loop.
// Calls that change what the next job of a kind uses (the device choice) take the same
// claim, so that they never reach a job that is being set up or running.
#pragma once
#include <atomic>

#include "jobs/progress_dlg.h"

class JobClaim {
public:
    JobClaim(std::atomic<bool>& claimed, const C_ProgressDlg& job);
    ~JobClaim();
    JobClaim(const JobClaim&) = delete;
    JobClaim& operator=(const JobClaim&) = delete;

    // False: the kind's job runs, or another call holds the claim; nothing may change.
    bool held() const { return m_bHeld; }

private:
    std::atomic<bool>& m_claimed;
    bool m_bHeld;
};

extern std::atomic<bool> g_deviceJobClaimed;
extern std::atomic<bool> g_diskJobClaimed;
