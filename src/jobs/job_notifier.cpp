// The job dialog's side of the core's notifier: a caption only behind a dialog, and the
// end of a file as a modal dialog or a host sees it.
#include "jobs/progress_dlg.h"

void C_ProgressDlg::JobNotifier::Caption(const char* text)
{
    if (m_job.m_bModal)
        m_job.SetWindowText(text);
}

void C_ProgressDlg::JobNotifier::FileDone(uint32_t total)
{
    // A host is told 100 for an empty file too, which a percentage of 0 bytes would not say.
    if (m_job.m_bModal)
        m_job.PostProgress(total, total);
    else
        m_job.PostPercent(100);
}
