#include "exports/job_call.h"

#include <atomic>

namespace {

// One count for both kinds, so a serial names one job of either kind.
std::atomic<DWORD> g_lastJobSerial{0};

}  // namespace

JobCall::JobCall(C_ProgressDlg& job) : m_job(job) { m_job.BeginJobCall(++g_lastJobSerial); }

JobCall::~JobCall() { m_job.EndJobCall(); }
