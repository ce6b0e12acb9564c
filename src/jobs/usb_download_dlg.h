// C_USBDownloadDlg: the device job. SetupJob stores one call of Write or
// WriteSysDiskOnly; the worker runs the mode's steps through TransferFile: boot loader
// into device memory, writer file into area 0, system images into area 1 (written,
// read back into files, or compared).
#pragma once
#include "device/usb_cmd.h"
#include "jobs/progress_dlg.h"

enum : int {
    MODE_WRITE = 1,
    MODE_UPLOAD = 2,
    MODE_VERIFY = 3,
    MODE_LOAD_UPLOAD = 18,
};
constexpr int MODE_HAS_BASE = 0x80;
constexpr int MODE_OPERATION_MASK = 0x1F;

enum : int {
    STEP_UBP = 0,
    STEP_WRITER = 1,
    STEP_SYSIMAGE1 = 2,
    STEP_SYSIMAGE2 = 3,
};

class C_USBDownloadDlg : public C_ProgressDlg {
public:
    C_USBDownloadDlg();
    ~C_USBDownloadDlg() override = default;

    // Stores the thirteen arguments of Write; always returns 1.
    int SetupJob(unsigned int flags, const char* ubpFile, const char* writerFile, const char* sysImage1File,
                 int sysImage1Sectors, const char* sysImage2File, int sysImage2Sectors, unsigned int sysDiskBase,
                 HWND hNotifyWnd, int mode, unsigned int diskOffset, unsigned int ubpAddress, int modal);

    // One step of the job; 1 when it succeeded.
    int TransferFile(const char* path, int step, int bRunAfter, DWORD nAddress, DWORD nAreaBase);

protected:
    DWORD DownloadThread() override;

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
    int m_nDriveIndex = 0;
    int m_bErase = 0;
    DWORD m_nUbpAddress = 0xFFE7A000;  // the device's default load address
    CString m_strUpload2File;
    CString m_strUpload1File;
    int m_bLoadSteps = 0;
    DWORD m_nSysDiskBase = 0;
};

// The refusal text for a call that the device job cannot run (a mode other than 1, 2,
// 3 and 18; a missing boot loader or writer name where the mode loads them), or null.
const char* DeviceJobRefusal(int mode, const char* ubpFile, const char* writerFile);
