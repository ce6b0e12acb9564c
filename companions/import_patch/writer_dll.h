// TolvaWriter.dll as a host loads it: from a path, with its four exports looked up.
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

    WriterDll() = default;
    // Unloads the DLL; the caller has waited for every job's worker before.
    ~WriterDll();
    WriterDll(const WriterDll&) = delete;
    WriterDll& operator=(const WriterDll&) = delete;

    // Loads `path` and looks up the four exports: an empty text on success, else the
    // reason. An export that is missing stays null.
    std::string Load(const std::string& path);

    HMODULE module() const { return m_module; }

    CancelDownloadFn CancelDownload = nullptr;
    WriteFn Write = nullptr;
    WriteSysDiskOnlyFn WriteSysDiskOnly = nullptr;
    WriteToRemovableDiskFn WriteToRemovableDisk = nullptr;

private:
    HMODULE m_module = nullptr;  // owned
};
