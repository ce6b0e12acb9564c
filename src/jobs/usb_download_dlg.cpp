// PLACEHOLDER: replaced by the device job.
#include "jobs/usb_download_dlg.h"

#include "exports/status_protocol.h"

C_USBDownloadDlg::C_USBDownloadDlg() { ClearStatusText(); }

int C_USBDownloadDlg::SetupJob(unsigned, const char*, const char*, const char*, int, const char*, int, unsigned,
                               HWND hNotifyWnd, int, unsigned, unsigned, int modal)
{
    m_nResult = 1;
    m_bCancel = 0;
    ClearStatusText();
    m_bModal = modal;
    m_hNotifyWnd = hNotifyWnd;
    return 1;
}

int C_USBDownloadDlg::TransferFile(const char*, int, int, DWORD, DWORD) { return 0; }

DWORD C_USBDownloadDlg::DownloadThread()
{
    if (m_bModal)
        RequestClose();
    return 0;
}

const char* DeviceJobRefusal(int, const char*, const char*) { return nullptr; }
