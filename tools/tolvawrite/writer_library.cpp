#include "writer_library.h"

WriterLibrary::~WriterLibrary()
{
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
    return "";
}

std::string ProgramFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, n < sizeof path ? n : 0);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}
