#include "exports/job_claim.h"

namespace {

// How long a claim that waits for a short call sleeps between looks.
constexpr DWORD CALL_WAIT_MS = 1;

}  // namespace

JobGate g_deviceJobGate;
JobGate g_diskJobGate;

bool JobGate::TryTake(DWORD thread, Holder holder, DWORD* heldBy, Holder* heldAs)
{
    CLock lock(m_lock);
    if (m_nOwner != 0) {
        *heldBy = m_nOwner;
        *heldAs = m_holder;
        return false;
    }
    if (holder == Holder::Call && m_nJobsWaiting > 0) {
        *heldBy = 0;
        *heldAs = Holder::Job;
        return false;
    }
    m_nOwner = thread;
    m_holder = holder;
    return true;
}

void JobGate::Give()
{
    CLock lock(m_lock);
    m_nOwner = 0;
}

void JobGate::JobWaits(bool waits)
{
    CLock lock(m_lock);
    m_nJobsWaiting += waits ? 1 : -1;
}

JobClaim::JobClaim(JobGate& gate, const C_ProgressDlg& job, JobGate::Holder holder) : m_gate(gate)
{
    const DWORD thread = GetCurrentThreadId();
    bool waiting = false;
    for (;;) {
        DWORD heldBy = 0;
        JobGate::Holder heldAs = JobGate::Holder::Call;
        const bool taken = gate.TryTake(thread, holder, &heldBy, &heldAs);
        if (taken)
            m_bHeld = !job.IsJobRunning();
        if (taken || heldBy == thread || heldAs == JobGate::Holder::Job || job.IsJobRunning()) {
            if (taken && !m_bHeld)
                gate.Give();
            break;
        }
        if (holder == JobGate::Holder::Job && !waiting) {
            waiting = true;
            gate.JobWaits(true);
        }
        Sleep(CALL_WAIT_MS);
    }
    if (waiting)
        gate.JobWaits(false);
}

JobClaim::~JobClaim()
{
    if (m_bHeld)
        m_gate.Give();
}
