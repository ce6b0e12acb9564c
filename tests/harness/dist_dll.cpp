/*
 * Puts a copy of the built DLL in the chosen folder and loads it there. Failures are reported to
 * gtest without throwing, so the object exists even when no DLL was loaded.
 */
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
    if (const std::string problem = Load(path()); !problem.empty())
        ADD_FAILURE() << problem;
}

bool ModuleLoaded(HMODULE module)
{
    HMODULE found = nullptr;
    // The lookup accepts an address anywhere inside a module; the comparison demands its base.
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(module), &found) &&
           found == module;
}
