// C_USBDownloadDlg: the device job. SetupJob stores one call of Write or
// WriteSysDiskOnly; the worker hands its plan to the core's runner, which runs the mode's
// steps through TransferFile: boot loader into device memory, writer file into area 0,
// system images into area 1 (written, read back into files, or compared).
#pragma once
#include "TolvaWriter.h"
#include "core/device_plan.h"
#include "core/job_modes.h"
#include "device/usb_cmd.h"
#include "jobs/progress_dlg.h"

// The modes and flags hosts pass are the public header's; the core's plan reads the same.
static_assert(MODE_WRITE == core::OPERATION_WRITE && MODE_UPLOAD == core::OPERATION_UPLOAD &&
              MODE_VERIFY == core::OPERATION_VERIFY && MODE_LOAD_UPLOAD == core::OPERATION_LOAD_UPLOAD);
static_assert(MODE_HAS_BASE == core::MODE_BASE_GIVEN);
static_assert(FLAG_STORAGE_TYPE_MASK == core::STORAGE_TYPE_MASK && FLAG_ERASE == core::ERASE_FLAG);

class C_USBDownloadDlg : public C_ProgressDlg {
public:
    C_USBDownloadDlg() = default;
    ~C_USBDownloadDlg() override = default;

    // Stores the thirteen arguments of Write; always returns 1.
    int SetupJob(unsigned int flags, const char* ubpFile, const char* writerFile, const char* sysImage1File,
                 int sysImage1Sectors, const char* sysImage2File, int sysImage2Sectors, unsigned int sysDiskBase,
                 HWND hNotifyWnd, int mode, unsigned int diskOffset, unsigned int ubpAddress, int modal);

protected:
    // The job's plan, run step by step through TransferFile by the core's runner.
    DWORD DownloadThread() override;

private:
    // What the plan is made from: the job's arguments as SetupJob stored them.
    core::DeviceJobSetup PlanSetup() const;

public:
    CString m_strUbpPath;
    CString m_strWriterPath;
    CString m_strSysImage2;
    CString m_strSysImage1;
    int m_nSysImage2Sectors = 0;
    int m_nSysImage1Sectors = 0;
    int m_nStorageType = 1;
    C_USBCmd m_usbCmd;
    int m_nMode = MODE_WRITE;
    DWORD m_nDiskOffset = 0;
    // Below 0 while the channel holds no device: a job that uses the device an earlier
    // one opened (modes 2 and 3) must see "none" before any job has opened it.
    int m_nDriveIndex = -1;
    int m_bErase = 0;
    DWORD m_nUbpAddress = 0xFFE7A000;  // the device's default load address
    CString m_strUpload2File;
    CString m_strUpload1File;
    int m_bLoadSteps = 0;
    DWORD m_nSysDiskBase = 0;
};
