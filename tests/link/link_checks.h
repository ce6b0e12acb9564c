/* What every link test host checks: the ten exports, reached through a table that the
 * host filled (from an import library, or with GetProcAddress), answer harmless calls the
 * way the DLL does. Written in the common subset of C and C++ and without the C runtime,
 * which the Visual Studio style host does not link. */
#ifndef LINK_CHECKS_H
#define LINK_CHECKS_H

#include "TolvaWriter.h"

struct TolvaExports {
    PFN_CANCELDOWNLOAD cancelDownload;
    PFN_WRITE write;
    PFN_WRITESYSDISKONLY writeSysDiskOnly;
    PFN_WRITETOREMOVABLEDISK writeToRemovableDisk;
    PFN_SELECTDEVICEDRIVE selectDeviceDrive;
    PFN_LISTDEVICES listDevices;
    PFN_SETHOSTOPTIONS setHostOptions;
    PFN_GETJOBREPORT getJobReport;
    PFN_WAITFORJOBEND waitForJobEnd;
    PFN_LISTDEVICESAMONG listDevicesAmong;
};

/* Calls each export once, prints a line per check on the standard output and returns
 * the number of checks that failed. */
int RunLinkChecks(const struct TolvaExports* dll, const char* hostName);

/* One line on the standard output, formatted by wvsprintfA (at most 1024 characters). */
void PrintLine(const char* format, ...);

#endif /* LINK_CHECKS_H */
