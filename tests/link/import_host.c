/* A host linked against one of the shipped import libraries: the loader finds the
 * exports under the names that the import library gives for the header's functions.
 * Built as C and as C++ from this one file. */
#include "link_checks.h"

int main(void)
{
    const struct TolvaExports dll = {CancelDownload,    Write,       WriteSysDiskOnly, WriteToRemovableDisk,
                                     SelectDeviceDrive, ListDevices, SetHostOptions,   GetJobReport,
                                     WaitForJobEnd,     ListDevicesAmong};
    return RunLinkChecks(&dll, LINK_HOST_NAME);
}
