// The static objects, defined in one place so that they are constructed in this order
// at load and destroyed in the reverse order at unload.
#include "exports/job_objects.h"

CTolvaWriterApp theApp;
C_USBDownloadDlg g_usbDownloadDlg;
C_USBDiskDownloadDlg g_usbDiskDownloadDlg;
