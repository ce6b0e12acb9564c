/* A host that loads the shipped DLL at run time and looks the exports up by name with
 * GetProcAddress, typed with the header's pointer types. */
#include "link_checks.h"

int main(void)
{
    static const char kDll[] = TOLVA_DIST_DIR "\\TolvaWriter.dll";
    struct TolvaExports dll;
    int failures;
    HMODULE module = LoadLibraryA(kDll);
    if (!module) {
        PrintLine("FAIL: cannot load %s (error %lu)\n", kDll, GetLastError());
        return 1;
    }
    dll.cancelDownload = (PFN_CANCELDOWNLOAD)GetProcAddress(module, "CancelDownload");
    dll.write = (PFN_WRITE)GetProcAddress(module, "Write");
    dll.writeSysDiskOnly = (PFN_WRITESYSDISKONLY)GetProcAddress(module, "WriteSysDiskOnly");
    dll.writeToRemovableDisk = (PFN_WRITETOREMOVABLEDISK)GetProcAddress(module, "WriteToRemovableDisk");
    dll.selectDeviceDrive = (PFN_SELECTDEVICEDRIVE)GetProcAddress(module, "SelectDeviceDrive");
    dll.listDevices = (PFN_LISTDEVICES)GetProcAddress(module, "ListDevices");
    dll.setHostOptions = (PFN_SETHOSTOPTIONS)GetProcAddress(module, "SetHostOptions");
    dll.getJobReport = (PFN_GETJOBREPORT)GetProcAddress(module, "GetJobReport");
    dll.waitForJobEnd = (PFN_WAITFORJOBEND)GetProcAddress(module, "WaitForJobEnd");
    dll.listDevicesAmong = (PFN_LISTDEVICESAMONG)GetProcAddress(module, "ListDevicesAmong");
    if (!dll.cancelDownload || !dll.write || !dll.writeSysDiskOnly || !dll.writeToRemovableDisk ||
        !dll.selectDeviceDrive || !dll.listDevices || !dll.setHostOptions || !dll.getJobReport || !dll.waitForJobEnd ||
        !dll.listDevicesAmong) {
        PrintLine("FAIL: an export is missing\n");
        FreeLibrary(module);
        return 1;
    }
    failures = RunLinkChecks(&dll, LINK_HOST_NAME);
    FreeLibrary(module);
    return failures;
}
