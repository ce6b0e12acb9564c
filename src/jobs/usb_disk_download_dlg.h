// C_USBDiskDownloadDlg: the removable-disk job. Up to three image files written through
// USBDisk.dll at fixed byte positions, every 4096-byte block read back and compared.
#pragma once
#include "core/disk_plan.h"
#include "device/usb_disk_cmd.h"
#include "jobs/progress_dlg.h"

class C_USBDiskDownloadDlg : public C_ProgressDlg {
public:
    C_USBDiskDownloadDlg() = default;
    ~C_USBDiskDownloadDlg() override = default;

    // Stores the thirteen arguments of WriteToRemovableDisk and loads the disk library;
    // returns 1 when the job is ready, 0 after reporting "USB initialize fail!!!".
    int SetupJob(const char* diskName, unsigned int flags, const char* ubpFile, const char* writerFile,
                 const char* image1Path, int image2Offset, const char* image2Path, int image2Length,
                 const char* image3Path, HWND hNotifyWnd, int reserved11, int reserved12, int modal);

protected:
    // The job's plan, run by the core's runner: OpenAndCheckSize, then WriteImageFile for
    // each image.
    DWORD DownloadThread() override;

public:
    CString m_strDiskName;
    CString m_strImage2;  // empty: no second image
    CString m_strImage1;
    CString m_strImage3;  // empty: no third image
    DWORD m_nImage2Length = 0;
    DWORD m_nImage2Offset = 0;
    core::DiskPlan m_plan;  // where the images go, and the disk size they need
    C_USBDiskCmd m_diskCmd;
};
