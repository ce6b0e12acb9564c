// The shipped DLL, loaded as a host loads it: a byte-for-byte copy of
// dist/TolvaWriter.dll in a folder of its own, so that a test can put the files that a
// job looks for (UsbUbp\, ImageWriter\, USBDisk.dll) beside it.
#pragma once
#include <windows.h>

#include <string>

#include "writer_dll.h"

class DistDll : public WriterDll {
public:
    // Copies the DLL into a new temp folder (or `folder`, ending with a backslash) and loads it.
    explicit DistDll(std::string folder = "");

    const std::string& folder() const { return m_folder; }  // ends with a backslash
    std::string path() const { return m_folder + "TolvaWriter.dll"; }

private:
    std::string m_folder;
};

// The shipped DLL's path in dist/.
std::string DistDllPath();
// Whether `module` is still loaded in this process (without touching its reference count).
bool ModuleLoaded(HMODULE module);
