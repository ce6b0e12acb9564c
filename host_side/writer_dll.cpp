#include "writer_dll.h"

WriterDll::~WriterDll() { Unload(); }

void WriterDll::Unload()
{
    m_module.Reset();
    CancelDownload = nullptr;
    Write = nullptr;
    WriteSysDiskOnly = nullptr;
    WriteToRemovableDisk = nullptr;
    SelectDeviceDrive = nullptr;
    ListDevices = nullptr;
    SetHostOptions = nullptr;
    GetJobReport = nullptr;
    WaitForJobEnd = nullptr;
    ListDevicesAmong = nullptr;
}

std::string WriterDll::Load(const std::string& path)
{
    Unload();  // a module loaded before is let go, not leaked
    m_module.Reset(LoadLibraryA(path.c_str()));
    if (!m_module)
        return "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    Find(CancelDownload, "CancelDownload");
    Find(Write, "Write");
    Find(WriteSysDiskOnly, "WriteSysDiskOnly");
    Find(WriteToRemovableDisk, "WriteToRemovableDisk");
    Find(SelectDeviceDrive, "SelectDeviceDrive");
    Find(ListDevices, "ListDevices");
    Find(SetHostOptions, "SetHostOptions");
    Find(GetJobReport, "GetJobReport");
    Find(WaitForJobEnd, "WaitForJobEnd");
    Find(ListDevicesAmong, "ListDevicesAmong");
    if (!CancelDownload || !Write || !WriteSysDiskOnly || !WriteToRemovableDisk || !SelectDeviceDrive ||
        !ListDevices || !SetHostOptions || !GetJobReport || !WaitForJobEnd || !ListDevicesAmong)
        return path + " lacks one of its ten exports";
    return "";
}
