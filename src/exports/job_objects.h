// The library's static objects, one of each kind.
#pragma once
#include "exports/tolva_writer_app.h"
#include "jobs/usb_disk_download_dlg.h"
#include "jobs/usb_download_dlg.h"

extern CTolvaWriterApp theApp;
extern C_USBDownloadDlg g_usbDownloadDlg;
extern C_USBDiskDownloadDlg g_usbDiskDownloadDlg;
