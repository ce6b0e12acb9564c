// The job dialog's side of the core's notifier: a caption only behind a dialog, the end
// of a file as a modal dialog or a host sees it, and the job's end.
#include "core/device_texts.h"
#include "jobs/host_boxes.h"
#include "jobs/progress_dlg.h"
#include "support/message_box.h"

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

void C_ProgressDlg::EndJob(const core::JobEnd& end)
{
    m_nResult = end.succeeded && m_bModal ? 0 : 1;  // a modeless job's outcome is its last message
    m_report.Publish(end.succeeded ? 0 : 1, end.cancelled, end.text);
    if (m_bModal) {
        if (end.notice)
            ShowMessageBox(m_hWnd, end.notice, core::SUCCESS_CAPTION, MB_OK);
        if (!end.early)
            RequestClose();
        return;
    }
    // Read before the post: the host may set up the next job as soon as it arrives.
    const char* box = C_HostBoxes::NoBoxes(m_bModal, m_nHostOptions) ? nullptr : end.notice;
    if (end.text)
        PostLastToHost(end.text, end.succeeded ? STATUS_SUCCEEDED : STATUS_FAILED);
    if (box)
        ShowMessageBox(nullptr, box, core::SUCCESS_CAPTION, MB_OK);
}
