#include "device/volume_io.h"

namespace volume_io {

CHandle OpenVolume(const char* path)
{
    return CHandle(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
}

BOOL QueryProperty(HANDLE volume, const void* query, DWORD queryLength, void* descriptor, DWORD descriptorLength)
{
    DWORD returned = 0;
    // Without an OVERLAPPED structure, DeviceIoControl requires a place for the byte count, here
    // and in both pass-through calls; the count itself is dropped.
    return DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, const_cast<void*>(query), queryLength, descriptor,
                           descriptorLength, &returned, nullptr);
}

DWORD LastError()
{
    return GetLastError();
}

void Wait(DWORD milliseconds)
{
    Sleep(milliseconds);
}

}  // namespace volume_io
