// The device job's worker: the mode's steps in order, then the job's end.
#include "core/device_layout.h"
#include "core/device_texts.h"
#include "device/storage_units.h"
#include "jobs/host_boxes.h"
#include "jobs/job_file.h"
#include "jobs/status_protocol.h"
#include "jobs/usb_download_dlg.h"
#include "support/message_box.h"

namespace {

constexpr DWORD NO_AREA_BASE = 0xFFFFFFFF;  // steps that select no area

}  // namespace

DWORD C_USBDownloadDlg::DownloadThread()
{
    // Read once: after a modeless job's last message the host may set up the next job.
    const BOOL modal = m_bModal;
    int result = 1;
    // Before anything moves: addresses that wrap would put the data on the front of the
    // device's memory or area.
    const core::DevicePlan plan = core::PlanDeviceJob(PlanSetup(), C_MeasuredFiles());
    if (plan.refusal) {
        ReportFailure(plan.refusal);
        result = 0;
    } else if (m_bLoadSteps == 1) {
        // The loading steps are writes, whichever operation follows them.
        int operation = m_nMode;
        m_nMode = MODE_WRITE;
        result = TransferFile(m_strUbpPath, STEP_UBP, 1, m_nUbpAddress, NO_AREA_BASE);
        if (result == 1 && !m_strWriterPath.IsEmpty())
            result = TransferFile(m_strWriterPath, STEP_WRITER, 1, m_nDiskOffset / SECTOR_SIZE, NO_AREA_BASE);
        m_nMode = operation;
        if (result == 0) {
            // The dialog stays open with the step's report; a modeless host still
            // gets the job's last message.
            if (modal)
                PublishFailure();
            else
                EndWithFailure();
            return 0;
        }
    }

    if (result == 1)
        result = TransferFile(m_strSysImage1, STEP_SYSIMAGE1, 0, m_nSysDiskBase, m_nDiskOffset / SECTOR_SIZE);
    // A cancel that arrives before the second image keeps it off the device: the job did
    // not do all it was asked.
    if (result == 1 && m_nSysImage2Sectors != 0 && !m_strSysImage2.IsEmpty())
        result = m_bCancel ? 0 : TransferSecondImage();

    if (result == 1)
        EndWithSuccess();
    else
        EndWithFailure();
    if (modal)
        RequestClose();
    return 0;
}

int C_USBDownloadDlg::TransferSecondImage()
{
    uint32_t sector = 0;
    // Read only now: in mode 18 the first image's partition table may have moved it.
    if (!core::SectorBehind(m_nSysDiskBase, m_nSysImage1Sectors, &sector)) {
        m_report.Fail(STEP_SYSIMAGE2, m_strSysImage2, 0);
        ReportFailure(core::LAYOUT_BEYOND_32_BITS);
        return 0;
    }
    return TransferFile(m_strSysImage2, STEP_SYSIMAGE2, 0, sector, NO_AREA_BASE);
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
