// TolvaWriter.dll as the tool loads it: from the tool's own folder, with its four exports.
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

    // Loads `path` and looks up the four exports; an empty text on success, else the reason.
    std::string Load(const std::string& path);

    HMODULE module() const { return m_module; }

    CancelDownloadFn CancelDownload = nullptr;
    WriteFn Write = nullptr;
    WriteSysDiskOnlyFn WriteSysDiskOnly = nullptr;
    WriteToRemovableDiskFn WriteToRemovableDisk = nullptr;

private:
    HMODULE m_module = nullptr;  // owned
};

// The folder of the running program, with its trailing backslash.
std::string ProgramFolder();
