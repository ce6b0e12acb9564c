#include "job_gate.h"

void JobGate::Ended()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_deviceJob = false;
}

void JobGate::Cancel()
{
    m_cancelled = true;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_deviceJob)
        m_host.CancelJob();
    m_deviceJob = false;
}

void JobGate::Stop()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_deviceJob)
        m_host.CancelJob();
    m_deviceJob = false;
}
