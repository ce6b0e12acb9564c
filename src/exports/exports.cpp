// The four exported functions: the call frame around the two jobs.
#include <windows.h>

#include "TolvaWriter.h"
#include "core/call_refusals.h"
#include "exports/host_options.h"
#include "exports/job_call.h"
#include "exports/job_claim.h"
#include "exports/job_objects.h"
#include "jobs/host_boxes.h"
#include "jobs/status_protocol.h"
#include "support/message_box.h"

namespace {

constexpr char REFUSAL_CAPTION[] = "Warnning";
constexpr char JOB_STILL_RUNNING[] = "The previous job of this kind is still running.";

void ShowRefusalBox(const char* text, HWND host) { ShowMessageBox(host, text, REFUSAL_CAPTION, MB_ICONERROR); }

// A refusal at the export, before any job state changes: a box (modal), or the text
// with STATUS_FAILED (modeless).
void ReportRefusal(const char* text, HWND host, int modal)
{
    if (modal)
        ShowRefusalBox(text, host);
    else
        PostStatusToHost(host, text, STATUS_FAILED);
}

bool RefuseMediaType(unsigned flags, HWND host, int modal)
{
    const char* refusal = core::MediaTypeRefusal(flags);
    if (!refusal)
        return false;
    ReportRefusal(refusal, host, modal);
    return true;
}

// Modal callers get a box; modeless ones only the result 1, since a posted STATUS_FAILED
// would read as the running job's end.
bool RefuseWhileRunning(const JobClaim& claim, HWND host, int modal)
{
    if (claim.held())
        return false;
    if (modal)
        ShowRefusalBox(JOB_STILL_RUNNING, host);
    return true;
}

// Runs a job that is set up: behind its dialog (modal) or on its worker alone. A
// modeless call returns 1 whatever happens next: its worker may already be setting
// m_nResult, and the job's outcome is its last message.
int RunJob(C_ProgressDlg& job, int modal)
{
    if (modal)
        return job.DoModal() == IDOK ? job.m_nResult : 1;
    return job.StartModeless();
}

int StartDeviceJob(unsigned flags, const char* ubpFile, const char* writerFile, const char* sysImage1File,
                   int sysImage1Sectors, const char* sysImage2File, int sysImage2Sectors, unsigned sysDiskBase,
                   HWND hNotifyWnd, int mode, unsigned diskOffset, unsigned ubpAddress, int modal)
{
    if (RefuseMediaType(flags, hNotifyWnd, modal))
        return 1;
    JobClaim claim(g_deviceJobGate, g_usbDownloadDlg, JobGate::Holder::Job);
    if (RefuseWhileRunning(claim, hNotifyWnd, modal))
        return 1;
    if (const char* refusal = core::DeviceCallRefusal(mode, ubpFile != nullptr, writerFile != nullptr)) {
        ReportRefusal(refusal, hNotifyWnd, modal);
        return 1;
    }
    JobCall call(g_usbDownloadDlg);
    g_usbDownloadDlg.UseHostOptions(g_hostOptions);
    g_usbDownloadDlg.SetupJob(flags, ubpFile, writerFile, sysImage1File, sysImage1Sectors, sysImage2File,
                              sysImage2Sectors, sysDiskBase, hNotifyWnd, mode, diskOffset, ubpAddress, modal);
    return RunJob(g_usbDownloadDlg, modal);
}

}  // namespace

extern "C" {

// Reaches the device job alone; a job started by WriteToRemovableDisk runs on another dialog
// object and is not stopped by this call.
DWORD __stdcall CancelDownload(void) { return g_usbDownloadDlg.StopWorker(); }

int __stdcall Write(unsigned int flags, char* ubpFile, char* writerFile, const char* sysImage1File,
                    int sysImage1Sectors, const char* sysImage2File, int sysImage2Sectors, int sysDiskBase,
                    HWND hNotifyWnd, int mode, int diskOffset, int ubpAddress, int modal)
{
    // The casts keep the 32-bit pattern of the host's signed arguments, so values from 0x80000000
    // up, which arrive as negative numbers, come out right.
    return StartDeviceJob(flags, ubpFile, writerFile, sysImage1File, sysImage1Sectors, sysImage2File,
                          sysImage2Sectors, static_cast<unsigned>(sysDiskBase), hNotifyWnd, mode,
                          static_cast<unsigned>(diskOffset), static_cast<unsigned>(ubpAddress), modal);
}

// The same job as Write with the system disk base fixed at 0. It takes the same claim, so the two
// exports exclude each other.
int __stdcall WriteSysDiskOnly(unsigned int flags, char* ubpFile, char* writerFile, const char* sysImage1File,
                               int sysImage1Sectors, const char* sysImage2File, int sysImage2Sectors,
                               HWND hNotifyWnd, int mode, int diskOffset, int ubpAddress, int modal)
{
    return StartDeviceJob(flags, ubpFile, writerFile, sysImage1File, sysImage1Sectors, sysImage2File,
                          sysImage2Sectors, 0, hNotifyWnd, mode, static_cast<unsigned>(diskOffset),
                          static_cast<unsigned>(ubpAddress), modal);
}

int __stdcall WriteToRemovableDisk(const char* diskName, unsigned int flags, const char* ubpFile,
                                   const char* writerFile, const char* image1Path, int image2Offset,
                                   const char* image2Path, int image2Length, const char* image3Path,
                                   HWND hNotifyWnd, int reserved11, int reserved12, int modal)
{
    if (RefuseMediaType(flags, hNotifyWnd, modal))
        return 1;
    JobClaim claim(g_diskJobGate, g_usbDiskDownloadDlg, JobGate::Holder::Job);
    if (RefuseWhileRunning(claim, hNotifyWnd, modal))
        return 1;
    if (const char* refusal = core::DiskCallRefusal(diskName != nullptr)) {
        ReportRefusal(refusal, hNotifyWnd, modal);
        return 1;
    }
    JobCall call(g_usbDiskDownloadDlg);
    const unsigned options = g_hostOptions;
    g_usbDiskDownloadDlg.UseHostOptions(options);
    // The setup may show the library loader's boxes.
    C_HostBoxes boxes(hNotifyWnd, modal, options, nullptr);
    if (!g_usbDiskDownloadDlg.SetupJob(diskName, flags, ubpFile, writerFile, image1Path, image2Offset, image2Path,
                                       image2Length, image3Path, hNotifyWnd, reserved11, reserved12, modal))
        return 1;
    return RunJob(g_usbDiskDownloadDlg, modal);
}

}  // extern "C"
