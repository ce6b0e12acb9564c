#include "harness/dist_dll.h"

#include <gtest/gtest.h>

#include "harness/temp_dir.h"

std::string DistDllPath() { return std::string(TOLVA_DIST_DIR) + "\\TolvaWriter.dll"; }

DistDll::DistDll(std::string folder) : m_folder(folder.empty() ? NewTempDir("dll") : std::move(folder))
{
    CreateDirectoryA(m_folder.c_str(), nullptr);
    if (!CopyFileA(DistDllPath().c_str(), path().c_str(), FALSE)) {
        ADD_FAILURE() << "cannot copy " << DistDllPath() << " to " << path() << ": error " << GetLastError();
        return;
    }
    m_module = LoadLibraryA(path().c_str());
    if (!m_module) {
        ADD_FAILURE() << "cannot load " << path() << ": error " << GetLastError();
        return;
    }
    CancelDownload = reinterpret_cast<CancelDownloadFn>(GetProcAddress(m_module, "CancelDownload"));
    Write = reinterpret_cast<WriteFn>(GetProcAddress(m_module, "Write"));
    WriteSysDiskOnly = reinterpret_cast<WriteSysDiskOnlyFn>(GetProcAddress(m_module, "WriteSysDiskOnly"));
    WriteToRemovableDisk = reinterpret_cast<WriteToRemovableDiskFn>(GetProcAddress(m_module, "WriteToRemovableDisk"));
}

DistDll::~DistDll() { Unload(); }

void DistDll::Unload()
{
    if (m_module)
        FreeLibrary(m_module);
    m_module = nullptr;
    CancelDownload = nullptr;
    Write = nullptr;
    WriteSysDiskOnly = nullptr;
    WriteToRemovableDisk = nullptr;
}

bool ModuleLoaded(HMODULE module)
{
    HMODULE found = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(module), &found) &&
           found == module;
}
