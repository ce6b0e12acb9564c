// The device job's worker: the plan run by the core's runner, then the job's end as the
// dialog or the host is told it.
#include "core/device_runner.h"
#include "core/device_texts.h"
#include "device/system_clock.h"
#include "jobs/host_boxes.h"
#include "jobs/job_file.h"
#include "jobs/status_protocol.h"
#include "jobs/usb_download_dlg.h"
#include "support/message_box.h"

class C_USBDownloadDlg::Notifier final : public C_ProgressDlg::JobNotifier {
public:
    explicit Notifier(C_USBDownloadDlg& job) : JobNotifier(job), m_owner(job) {}
    void End(const core::JobEnd& end) override { m_owner.EndJob(end); }

private:
    C_USBDownloadDlg& m_owner;
};

DWORD C_USBDownloadDlg::DownloadThread()
{
    const core::DeviceJobSetup setup = PlanSetup();
    // Before anything moves: addresses that wrap would put the data on the front of the
    // device's memory or area.
    const core::DevicePlan plan = core::PlanDeviceJob(setup, C_MeasuredFiles());
    C_JobFile file;  // the reader and the writer of each step
    C_SystemClock clock;
    Notifier notifier(*this);
    const core::JobControl control = Control();
    core::DeviceJobRunner runner({m_usbCmd.commands(), clock, file, file, notifier, m_report.report()}, control,
                                 setup, m_nDriveIndex);
    runner.Run(plan);
    return 0;
}

void C_USBDownloadDlg::EndJob(const core::JobEnd& end)
{
    if (end.succeeded)
        EndWithSuccess(end);
    else
        EndWithFailure(end);
}

void C_USBDownloadDlg::EndWithSuccess(const core::JobEnd& end)
{
    m_report.Publish(0, false, end.text);
    if (m_bModal) {
        m_nResult = 0;
        if (end.notice)
            ShowMessageBox(m_hWnd, end.notice, core::SUCCESS_CAPTION, MB_OK);
        RequestClose();
        return;
    }
    // A host that asked for no boxes has had its STATUS_SUCCEEDED: nothing follows. Read
    // before the post: the host may set up the next job as soon as it arrives.
    const char* box = C_HostBoxes::NoBoxes(m_bModal, m_nHostOptions) ? nullptr : end.notice;
    PostLastToHost(end.text, STATUS_SUCCEEDED);
    if (box)
        ShowMessageBox(nullptr, box, core::SUCCESS_CAPTION, MB_OK);
}

void C_USBDownloadDlg::EndWithFailure(const core::JobEnd& end)
{
    m_nResult = 1;
    m_report.Publish(1, end.cancelled, end.text);
    if (m_bModal) {
        // After a failed loading step the dialog stays open with that step's report.
        if (!end.early)
            RequestClose();
        return;
    }
    if (end.text)
        PostLastToHost(end.text, STATUS_FAILED);
}
