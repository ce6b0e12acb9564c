/*
 * Takes a kind's claim with one atomic exchange, then gives it back at once if that kind's job
 * still runs.
 */
#include "exports/job_claim.h"

std::atomic<bool> g_deviceJobClaimed{false};
std::atomic<bool> g_diskJobClaimed{false};

JobClaim::JobClaim(std::atomic<bool>& claimed, const C_ProgressDlg& job)
    : m_claimed(claimed), m_bHeld(!claimed.exchange(true))
{
    if (m_bHeld && job.IsJobRunning()) {
        m_claimed = false;
        m_bHeld = false;
    }
}

JobClaim::~JobClaim()
{
    // Only the holder clears the flag; a refused claim leaves the other call's alone.
    if (m_bHeld)
        m_claimed = false;
}
