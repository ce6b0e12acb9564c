// The shipped DLL, loaded as a host loads it: a byte-for-byte copy of
// dist/TolvaWriter.dll in a folder of its own, so that a test can put the files that a
// job looks for (UsbUbp\, ImageWriter\, USBDisk.dll) beside it.
#pragma once
#include <windows.h>

#include <string>

#include "TolvaWriter.h"

class DistDll {
public:
    using CancelDownloadFn = PFN_CANCELDOWNLOAD;
    using WriteFn = PFN_WRITE;
    using WriteSysDiskOnlyFn = PFN_WRITESYSDISKONLY;
    using WriteToRemovableDiskFn = PFN_WRITETOREMOVABLEDISK;
    using SelectDeviceDriveFn = PFN_SELECTDEVICEDRIVE;
    using ListDevicesFn = PFN_LISTDEVICES;
    using SetHostOptionsFn = PFN_SETHOSTOPTIONS;
    using GetJobReportFn = PFN_GETJOBREPORT;

    // Copies the DLL into a new temp folder (or `folder`, ending with a backslash) and loads it.
    explicit DistDll(std::string folder = "");
    ~DistDll();
    DistDll(const DistDll&) = delete;
    DistDll& operator=(const DistDll&) = delete;

    HMODULE module() const { return m_module; }
    const std::string& folder() const { return m_folder; }  // ends with a backslash
    std::string path() const { return m_folder + "TolvaWriter.dll"; }

    CancelDownloadFn CancelDownload = nullptr;
    WriteFn Write = nullptr;
    WriteSysDiskOnlyFn WriteSysDiskOnly = nullptr;
    WriteToRemovableDiskFn WriteToRemovableDisk = nullptr;
    SelectDeviceDriveFn SelectDeviceDrive = nullptr;
    ListDevicesFn ListDevices = nullptr;
    SetHostOptionsFn SetHostOptions = nullptr;
    GetJobReportFn GetJobReport = nullptr;

private:
    std::string m_folder;
    HMODULE m_module = nullptr;  // owned
};

// The shipped DLL's path in dist/.
std::string DistDllPath();
