// PLACEHOLDER: replaced by the removable-disk job.
#include "jobs/usb_disk_download_dlg.h"

#include "exports/status_protocol.h"

C_USBDiskDownloadDlg::C_USBDiskDownloadDlg() { ClearStatusText(); }

int C_USBDiskDownloadDlg::SetupJob(const char*, unsigned, const char*, const char*, const char*, int, const char*,
                                   int, const char*, HWND hNotifyWnd, int, int, int modal)
{
    m_nResult = 1;
    m_bCancel = 0;
    ClearStatusText();
    m_bModal = modal;
    m_hNotifyWnd = hNotifyWnd;
    return 1;
}

int C_USBDiskDownloadDlg::OpenAndCheckSize() { return 0; }
int C_USBDiskDownloadDlg::WriteImageFile(const char*, DWORD, DWORD) { return 0; }

DWORD C_USBDiskDownloadDlg::DownloadThread()
{
    if (m_bModal)
        RequestClose();
    return 0;
}
