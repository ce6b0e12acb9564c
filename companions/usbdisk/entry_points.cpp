// The six disk entry points, the text of the last Init's failure, and the control
// exports, all cdecl, exported by name through usbdisk.def.
#include "usb_disk.h"

extern "C" {

// The exports share one UsbDisk, so callers on different threads meet the same open disk, faults
// and call record.
int __cdecl UsbDisk1_Init(const char* diskName) { return UsbDisk::Instance().Init(diskName); }
int __cdecl UsbDisk1_Final() { return UsbDisk::Instance().Final(); }
int __cdecl UsbDisk1_ReadLba(DWORD lba, DWORD count, void* buffer)
{
    return UsbDisk::Instance().ReadLba(lba, count, buffer);
}
int __cdecl UsbDisk1_WriteLba(DWORD lba, DWORD count, void* buffer)
{
    return UsbDisk::Instance().WriteLba(lba, count, buffer);
}
int __cdecl UsbDisk1_GetStorInfo(void* record) { return UsbDisk::Instance().GetStorInfo(record); }
int __cdecl UsbDisk1_Flush() { return UsbDisk::Instance().Flush(); }
DWORD __cdecl UsbDisk1_GetErrorText(char* buffer, DWORD size) { return UsbDisk::Instance().ErrorText(buffer, size); }

// Besides restoring the defaults, this flushes and closes a disk that is still open and unlocks
// its volumes.
void __cdecl UsbDiskControl_Reset() { UsbDisk::Instance().Reset(); }
void __cdecl UsbDiskControl_SetFaults(const UsbDiskFaults* faults)
{
    // Null means no faults: the defaults replace the whole set, including failures of Init still
    // to come. The open disk and the recorded calls stay as they are.
    UsbDisk::Instance().SetFaults(faults ? *faults : UsbDiskFaults{});
}
void __cdecl UsbDiskControl_RecordCalls(BOOL record) { UsbDisk::Instance().RecordCalls(record); }
DWORD __cdecl UsbDiskControl_CallCount() { return UsbDisk::Instance().CallCount(); }
BOOL __cdecl UsbDiskControl_GetCall(DWORD index, UsbDiskCall* call)
{
    return UsbDisk::Instance().GetCall(index, call);
}

}  // extern "C"
