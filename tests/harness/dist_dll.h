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

    // Copies the DLL into a new temp folder (or `folder`, ending with a backslash) and loads it.
    explicit DistDll(std::string folder = "");
    ~DistDll();
    DistDll(const DistDll&) = delete;
    DistDll& operator=(const DistDll&) = delete;

    HMODULE module() const { return m_module; }
    // The host's FreeLibrary: drops this host's reference and forgets the exports. The
    // module stays mapped while something else holds it (a job's worker).
    void Unload();
    const std::string& folder() const { return m_folder; }  // ends with a backslash
    std::string path() const { return m_folder + "TolvaWriter.dll"; }

    CancelDownloadFn CancelDownload = nullptr;
    WriteFn Write = nullptr;
    WriteSysDiskOnlyFn WriteSysDiskOnly = nullptr;
    WriteToRemovableDiskFn WriteToRemovableDisk = nullptr;

private:
    std::string m_folder;
    HMODULE m_module = nullptr;  // owned
};

// The shipped DLL's path in dist/.
std::string DistDllPath();
// Whether `module` is still loaded in this process (without touching its reference count).
bool ModuleLoaded(HMODULE module);
