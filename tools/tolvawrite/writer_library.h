// TolvaWriter.dll as the tool loads it: from the tool's own folder, with its four job
// exports and the host API (device choice, device list, host options, job report).
#pragma once
#include <windows.h>

#include <string>

#include "TolvaWriter.h"

class WriterLibrary {
public:
    using CancelDownloadFn = PFN_CANCELDOWNLOAD;
    using WriteFn = PFN_WRITE;
    using WriteSysDiskOnlyFn = PFN_WRITESYSDISKONLY;
    using WriteToRemovableDiskFn = PFN_WRITETOREMOVABLEDISK;

    WriterLibrary() = default;
    // Unloads the DLL; the caller has waited for every job's worker before.
    ~WriterLibrary();
    WriterLibrary(const WriterLibrary&) = delete;
    WriterLibrary& operator=(const WriterLibrary&) = delete;

    // Loads `path` and looks up the exports; an empty text on success, else the reason.
    // A DLL without the host API is refused: without its options the tool could only
    // answer the DLL's boxes and read its statuses by patching its imports.
    std::string Load(const std::string& path);

    HMODULE module() const { return m_module; }

    CancelDownloadFn CancelDownload = nullptr;
    WriteFn Write = nullptr;
    WriteSysDiskOnlyFn WriteSysDiskOnly = nullptr;
    WriteToRemovableDiskFn WriteToRemovableDisk = nullptr;
    PFN_SELECTDEVICEDRIVE SelectDeviceDrive = nullptr;
    PFN_LISTDEVICES ListDevices = nullptr;
    PFN_SETHOSTOPTIONS SetHostOptions = nullptr;
    PFN_GETJOBREPORT GetJobReport = nullptr;

private:
    HMODULE m_module = nullptr;  // owned
};

// The folder of the running program, with its trailing backslash.
std::string ProgramFolder();
