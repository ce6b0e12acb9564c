/*
 * Loads the DLL and fills the public function pointers by export name; Load must return an empty
 * text before they are called, and they are valid only while this object lives. ProgramFolder
 * gives the folder part of the running program's path.
 */
#include "writer_library.h"

WriterLibrary::~WriterLibrary()
{
    // Also covers a Load that failed on a lacking export, since the module stays loaded until
    // here.
    if (m_module)
        FreeLibrary(m_module);
}

std::string WriterLibrary::Load(const std::string& path)
{
    m_module = LoadLibraryA(path.c_str());
    if (!m_module)
        return "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    CancelDownload = reinterpret_cast<CancelDownloadFn>(GetProcAddress(m_module, "CancelDownload"));
    Write = reinterpret_cast<WriteFn>(GetProcAddress(m_module, "Write"));
    WriteSysDiskOnly = reinterpret_cast<WriteSysDiskOnlyFn>(GetProcAddress(m_module, "WriteSysDiskOnly"));
    WriteToRemovableDisk = reinterpret_cast<WriteToRemovableDiskFn>(GetProcAddress(m_module, "WriteToRemovableDisk"));
    if (!CancelDownload || !Write || !WriteSysDiskOnly || !WriteToRemovableDisk)
        return path + " lacks one of CancelDownload, Write, WriteSysDiskOnly, WriteToRemovableDisk";
    SelectDeviceDrive = reinterpret_cast<PFN_SELECTDEVICEDRIVE>(GetProcAddress(m_module, "SelectDeviceDrive"));
    ListDevices = reinterpret_cast<PFN_LISTDEVICES>(GetProcAddress(m_module, "ListDevices"));
    SetHostOptions = reinterpret_cast<PFN_SETHOSTOPTIONS>(GetProcAddress(m_module, "SetHostOptions"));
    GetJobReport = reinterpret_cast<PFN_GETJOBREPORT>(GetProcAddress(m_module, "GetJobReport"));
    if (!SelectDeviceDrive || !ListDevices || !SetHostOptions || !GetJobReport)
        return path + " is older than this tool: it lacks the host API (SelectDeviceDrive, ListDevices, "
                      "SetHostOptions, GetJobReport); install the TolvaWriter.dll of the same release beside it";
    return "";
}

std::string ProgramFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that fills the buffer was cut short, and a failed call gives 0; both end as an empty
    // folder.
    std::string folder(path, n < sizeof path ? n : 0);
    // Keeps the backslash: C:\Tools\a.exe gives C:\Tools\. With no backslash, npos + 1 wraps to 0
    // and the result is empty.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}
