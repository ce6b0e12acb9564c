// The device job's worker: the mode's steps in order, then the job's end.
#include "core/device_layout.h"
#include "core/device_texts.h"
#include "jobs/host_boxes.h"
#include "jobs/job_file.h"
#include "jobs/status_protocol.h"
#include "jobs/usb_download_dlg.h"
#include "support/message_box.h"

DWORD C_USBDownloadDlg::DownloadThread()
{
    // Read once: after a modeless job's last message the host may set up the next job.
    const BOOL modal = m_bModal;
    // Before anything moves: addresses that wrap would put the data on the front of the
    // device's memory or area.
    const core::DevicePlan plan = core::PlanDeviceJob(PlanSetup(), C_MeasuredFiles());
    int result = 0;
    if (plan.refusal) {
        ReportFailure(plan.refusal);
    } else if (!RunLoadingSteps(plan)) {
        // The dialog stays open with the step's report; a modeless host still gets the
        // job's last message.
        if (modal)
            PublishFailure();
        else
            EndWithFailure();
        return 0;
    } else {
        result = RunImageSteps(plan);
    }

    if (result == 1)
        EndWithSuccess();
    else
        EndWithFailure();
    if (modal)
        RequestClose();
    return 0;
}

bool C_USBDownloadDlg::RunLoadingSteps(const core::DevicePlan& plan)
{
    for (const core::PlanStep& step : plan.steps) {
        if (step.step >= STEP_SYSIMAGE1)
            break;
        if (TransferFile(step.file.c_str(), step.step, step.runAfter ? 1 : 0, step.address, step.areaBase) != 1)
            return false;
    }
    return true;
}

int C_USBDownloadDlg::RunImageSteps(const core::DevicePlan& plan)
{
    for (const core::PlanStep& step : plan.steps) {
        if (step.step < STEP_SYSIMAGE1)
            continue;
        // A cancel that arrives before the second image keeps it off the device: the job
        // did not do all it was asked.
        int result = 0;
        if (step.step == STEP_SYSIMAGE1)
            result = TransferFile(step.file.c_str(), step.step, 0, step.address, step.areaBase);
        else
            result = m_bCancel ? 0 : TransferSecondImage(step);
        if (result != 1)
            return 0;
    }
    return 1;
}

int C_USBDownloadDlg::TransferSecondImage(const core::PlanStep& step)
{
    uint32_t sector = 0;
    // Read only now: in mode 18 the first image's partition table may have moved it.
    if (!core::SectorBehind(m_nSysDiskBase, m_nSysImage1Sectors, &sector)) {
        m_report.Fail(STEP_SYSIMAGE2, step.file.c_str(), 0);
        ReportFailure(core::LAYOUT_BEYOND_32_BITS);
        return 0;
    }
    return TransferFile(step.file.c_str(), STEP_SYSIMAGE2, 0, sector, step.areaBase);
}

void C_USBDownloadDlg::EndWithSuccess()
{
    const DeviceJobTexts* texts = core::TextsForMode(m_nMode);
    if (!texts)
        return;
    m_report.Publish(0, false, texts->success);
    if (m_bModal) {
        m_nResult = 0;
        if (texts->successBox)
            ShowMessageBox(m_hWnd, texts->successBox, core::SUCCESS_CAPTION, MB_OK);
        return;
    }
    // Uploads show their box even without a dialog; a verification says enough in its
    // text. A host that asked for no boxes has had its STATUS_SUCCEEDED: nothing follows.
    const bool boxed = m_nMode != MODE_VERIFY && !C_HostBoxes::NoBoxes(m_bModal, m_nHostOptions);
    const char* box = boxed ? texts->successBox : nullptr;
    PostLastToHost(texts->success, STATUS_SUCCEEDED);
    if (box)
        ShowMessageBox(nullptr, box, core::SUCCESS_CAPTION, MB_OK);
}

void C_USBDownloadDlg::EndWithFailure()
{
    m_nResult = 1;
    const char* text = PublishFailure();
    if (m_bModal || !text)
        return;
    PostLastToHost(text, STATUS_FAILED);
}

const char* C_USBDownloadDlg::PublishFailure()
{
    const DeviceJobTexts* texts = core::TextsForMode(m_nMode);
    const char* text = !texts ? nullptr : m_bCancel ? texts->cancel : texts->failure;
    m_report.Publish(1, m_bCancel != 0, text);
    return text;
}
