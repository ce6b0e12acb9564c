// TolvaWriter.dll as a host loads it: from a path, with its eight exports looked up.
#pragma once
#include <windows.h>

#include <string>

#include "TolvaWriter.h"

class WriterDll {
public:
    using CancelDownloadFn = PFN_CANCELDOWNLOAD;
    using WriteFn = PFN_WRITE;
    using WriteSysDiskOnlyFn = PFN_WRITESYSDISKONLY;
    using WriteToRemovableDiskFn = PFN_WRITETOREMOVABLEDISK;
    using SelectDeviceDriveFn = PFN_SELECTDEVICEDRIVE;
    using ListDevicesFn = PFN_LISTDEVICES;
    using SetHostOptionsFn = PFN_SETHOSTOPTIONS;
    using GetJobReportFn = PFN_GETJOBREPORT;

    WriterDll() = default;
    // Unloads the DLL; the caller has waited for every job's worker before.
    ~WriterDll();
    WriterDll(const WriterDll&) = delete;
    WriterDll& operator=(const WriterDll&) = delete;

    // Loads `path` and looks up the eight exports: an empty text on success, else the
    // reason. An export that is missing stays null.
    std::string Load(const std::string& path);

    HMODULE module() const { return m_module; }
    // The host's FreeLibrary: drops this host's reference and forgets the exports. The
    // module stays mapped while something else holds it (a job's worker).
    void Unload();

    CancelDownloadFn CancelDownload = nullptr;
    WriteFn Write = nullptr;
    WriteSysDiskOnlyFn WriteSysDiskOnly = nullptr;
    WriteToRemovableDiskFn WriteToRemovableDisk = nullptr;
    SelectDeviceDriveFn SelectDeviceDrive = nullptr;
    ListDevicesFn ListDevices = nullptr;
    SetHostOptionsFn SetHostOptions = nullptr;
    GetJobReportFn GetJobReport = nullptr;

private:
    HMODULE m_module = nullptr;  // owned
};
