#include "jobs/usb_disk_download_dlg.h"

#include "core/disk_runner.h"
#include "device/library_disk.h"
#include "device/system_clock.h"
#include "jobs/job_file.h"
#include "jobs/status_protocol.h"
#include "support/file_length.h"
#include "support/message_box.h"

namespace {

constexpr char DISK_INIT_FAIL[] = "USB initialize fail!!!";

}  // namespace

// The storage media type, the boot loader and writer names and the two reserved
// arguments are accepted and play no part in this job.
int C_USBDiskDownloadDlg::SetupJob(const char* diskName, unsigned int, const char*, const char*,
                                   const char* image1Path, int image2Offset, const char* image2Path, int image2Length,
                                   const char* image3Path, HWND hNotifyWnd, int, int, int modal)
{
    m_nResult = 1;
    m_bCancel = 0;
    m_report.Begin(TOLVA_JOB_DISK, JobSerial());
    m_strDiskName = diskName;
    m_bModal = modal;
    m_strImage2 = image2Path;
    m_strImage1 = image1Path;
    m_strImage3 = image3Path;
    m_nImage2Length = static_cast<DWORD>(image2Length);
    m_nImage2Offset = static_cast<DWORD>(image2Offset);
    core::DiskJobSetup setup;
    setup.image1 = m_strImage1.GetString();
    setup.image2 = m_strImage2.GetString();
    setup.image3 = m_strImage3.GetString();
    setup.image2Offset = m_nImage2Offset;
    setup.image2Length = m_nImage2Length;
    setup.image3Length = image3Path ? GetFileLength(image3Path) : -1;
    m_plan = core::PlanDiskJob(setup);
    m_hNotifyWnd = hNotifyWnd;
    if (m_diskCmd.LoadDiskLib())
        return 1;
    m_report.Fail(TOLVA_NO_STEP, nullptr, GetLastError());
    m_report.Publish(1, false, DISK_INIT_FAIL);
    if (m_bModal)
        ShowMessageBox(m_hNotifyWnd, DISK_INIT_FAIL, "Error", MB_ICONERROR);
    else
        // Posted once, from the call itself: waiting here for the host's queue could wait
        // on the very thread that empties it. The report holds the end as well.
        PostStatusToHost(m_hNotifyWnd, DISK_INIT_FAIL, STATUS_FAILED);
    return 0;
}

DWORD C_USBDiskDownloadDlg::DownloadThread()
{
    C_JobFile file;
    C_LibraryDisk disk(m_diskCmd);
    C_SystemClock clock;
    const C_MeasuredFiles lengths;
    const std::string diskName = m_strDiskName.GetString();
    JobNotifier notifier(*this);
    const core::JobControl control = Control();
    core::DiskJobRunner runner({disk, clock, file, lengths, notifier, m_report.report()}, control, diskName);
    runner.Run(m_plan);
    return 0;
}
