#include "device/volume_io.h"

#include <ntddscsi.h>
#include <winioctl.h>

#include "core/block_path.h"

namespace volume_io {

CHandle OpenVolume(const char* path)
{
    return CHandle(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
}

BOOL QueryProperty(HANDLE volume, const void* query, DWORD queryLength, void* descriptor, DWORD descriptorLength)
{
    DWORD returned = 0;
    return DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, const_cast<void*>(query), queryLength, descriptor,
                           descriptorLength, &returned, nullptr);
}

TOLVA_BLOCK_PATH BOOL PassThrough(HANDLE volume, void* record, DWORD inLength, DWORD outLength)
{
    DWORD returned = 0;
    return DeviceIoControl(volume, IOCTL_SCSI_PASS_THROUGH, record, inLength, record, outLength, &returned, nullptr);
}

TOLVA_BLOCK_PATH BOOL PassThroughDirect(HANDLE volume, void* record, DWORD length)
{
    DWORD returned = 0;
    return DeviceIoControl(volume, IOCTL_SCSI_PASS_THROUGH_DIRECT, record, length, record, length, &returned,
                           nullptr);
}

DWORD LastError()
{
    return GetLastError();
}

void Wait(DWORD milliseconds)
{
    Sleep(milliseconds);
}

TOLVA_BLOCK_PATH DWORD Ticks()
{
    return GetTickCount();
}

}  // namespace volume_io
