/*
 * Ties a host to the writer library at run time: Load maps it and looks up its exports by name,
 * and Unload, which the destructor also runs, gives the module reference back.
 */
#include "writer_dll.h"

WriterDll::~WriterDll() { Unload(); }

void WriterDll::Unload()
{
    // The null check together with the reset of m_module lets the destructor follow an explicit
    // Unload without freeing the reference twice.
    if (m_module)
        FreeLibrary(m_module);
    m_module = nullptr;
    CancelDownload = nullptr;
    Write = nullptr;
    WriteSysDiskOnly = nullptr;
    WriteToRemovableDisk = nullptr;
}

std::string WriterDll::Load(const std::string& path)
{
    m_module = LoadLibraryA(path.c_str());
    if (!m_module)
        return "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    CancelDownload = reinterpret_cast<CancelDownloadFn>(GetProcAddress(m_module, "CancelDownload"));
    Write = reinterpret_cast<WriteFn>(GetProcAddress(m_module, "Write"));
    WriteSysDiskOnly = reinterpret_cast<WriteSysDiskOnlyFn>(GetProcAddress(m_module, "WriteSysDiskOnly"));
    WriteToRemovableDisk = reinterpret_cast<WriteToRemovableDiskFn>(GetProcAddress(m_module, "WriteToRemovableDisk"));
    SelectDeviceDrive = reinterpret_cast<SelectDeviceDriveFn>(GetProcAddress(m_module, "SelectDeviceDrive"));
    ListDevices = reinterpret_cast<ListDevicesFn>(GetProcAddress(m_module, "ListDevices"));
    SetHostOptions = reinterpret_cast<SetHostOptionsFn>(GetProcAddress(m_module, "SetHostOptions"));
    GetJobReport = reinterpret_cast<GetJobReportFn>(GetProcAddress(m_module, "GetJobReport"));
    // A missing export fails the load but leaves the module mapped; Unload or the destructor still
    // releases it.
    if (!CancelDownload || !Write || !WriteSysDiskOnly || !WriteToRemovableDisk || !SelectDeviceDrive ||
        !ListDevices || !SetHostOptions || !GetJobReport)
        return path + " lacks one of its eight exports";
    return "";
}
