// TolvaWriter.dll as a host loads it: from a path, with its ten exports looked up.
#pragma once
#include <windows.h>

#include <string>

#include "TolvaWriter.h"
#include "framework/handle.h"

class WriterDll {
public:
    WriterDll() = default;
    // Unloads the DLL; the caller has waited for every job's worker before.
    ~WriterDll();
    WriterDll(const WriterDll&) = delete;
    WriterDll& operator=(const WriterDll&) = delete;

    // Loads `path` (letting go of a module loaded before) and looks up the ten exports: an empty text on success, else the
    // reason. An export that is missing stays null.
    std::string Load(const std::string& path);

    HMODULE module() const { return m_module.Get(); }
    // The host's FreeLibrary: drops this host's reference and forgets the exports. The
    // module stays mapped while something else holds it (a job's worker).
    void Unload();

    PFN_CANCELDOWNLOAD CancelDownload = nullptr;
    PFN_WRITE Write = nullptr;
    PFN_WRITESYSDISKONLY WriteSysDiskOnly = nullptr;
    PFN_WRITETOREMOVABLEDISK WriteToRemovableDisk = nullptr;
    PFN_SELECTDEVICEDRIVE SelectDeviceDrive = nullptr;
    PFN_LISTDEVICES ListDevices = nullptr;
    PFN_SETHOSTOPTIONS SetHostOptions = nullptr;
    PFN_GETJOBREPORT GetJobReport = nullptr;
    PFN_WAITFORJOBEND WaitForJobEnd = nullptr;
    PFN_LISTDEVICESAMONG ListDevicesAmong = nullptr;

private:
    // Looks `name` up in the loaded module into `fn`, null when it is missing.
    template <typename Fn> void Find(Fn& fn, const char* name)
    {
        fn = reinterpret_cast<Fn>(GetProcAddress(m_module.Get(), name));
    }

    CModule m_module;
};
