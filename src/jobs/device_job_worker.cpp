// The device job's worker: the plan run by the core's runner.
#include "core/device_runner.h"
#include "device/system_clock.h"
#include "jobs/job_file.h"
#include "jobs/usb_download_dlg.h"

DWORD C_USBDownloadDlg::DownloadThread()
{
    const core::DeviceJobSetup setup = PlanSetup();
    // Before anything moves: addresses that wrap would put the data on the front of the
    // device's memory or area.
    const core::DevicePlan plan = core::PlanDeviceJob(setup, C_MeasuredFiles());
    C_JobFile file;  // the reader and the writer of each step
    C_SystemClock clock;
    JobNotifier notifier(*this);
    const core::JobControl control = Control();
    core::DeviceJobRunner runner({m_usbCmd.commands(), clock, file, file, notifier, m_report.report()}, control,
                                 setup, m_nDriveIndex);
    runner.Run(plan);
    return 0;
}
