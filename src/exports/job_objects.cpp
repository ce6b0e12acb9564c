// The static objects, defined in one place so that they are constructed in this order
// at load and destroyed in the reverse order at unload. The file-attributes object comes
// last, before InitInstance records the module: it looks beside the host's executable.
#include "exports/job_objects.h"

#include "support/file_length.h"

CTolvaWriterApp theApp;
C_USBDownloadDlg g_usbDownloadDlg;
C_USBDiskDownloadDlg g_usbDiskDownloadDlg;
C_CUFileAttributes g_fileAttributes;
