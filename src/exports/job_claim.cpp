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
    m_nOwner = thread;
    m_holder = holder;
    return true;
}

void JobGate::Give()
{
    CLock lock(m_lock);
    m_nOwner = 0;
}

JobClaim::JobClaim(JobGate& gate, const C_ProgressDlg& job, JobGate::Holder holder) : m_gate(gate)
{
    const DWORD thread = GetCurrentThreadId();
    for (;;) {
        DWORD heldBy = 0;
        JobGate::Holder heldAs = JobGate::Holder::Call;
        if (gate.TryTake(thread, holder, &heldBy, &heldAs)) {
            m_bHeld = !job.IsJobRunning();
            if (!m_bHeld)
                gate.Give();
            return;
        }
        if (heldBy == thread || heldAs == JobGate::Holder::Job || job.IsJobRunning())
            return;
        Sleep(CALL_WAIT_MS);
    }
}

JobClaim::~JobClaim()
{
    if (m_bHeld)
        m_gate.Give();
}
