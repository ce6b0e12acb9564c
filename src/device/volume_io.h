// Every call the device channel makes into the operating system, each with its contract.
// Another platform is served by replacing this pair of files alone.
#pragma once
#include <windows.h>
// After windows.h, which they build on.
#include <ntddscsi.h>
#include <winioctl.h>

#include "framework/handle.h"

namespace volume_io {

// Opens a volume path for reading and writing, shared for both; an empty owner when the
// path has no openable volume. The owner closes the volume, without any command.
CHandle OpenVolume(const char* path);

// IOCTL_STORAGE_QUERY_PROPERTY with `query` as input and `descriptor` as output.
BOOL QueryProperty(HANDLE volume, const void* query, DWORD queryLength, void* descriptor, DWORD descriptorLength);

// The calls of every block's requests are defined here, so that they compile into the
// requests themselves rather than into a call of their own each.

// IOCTL_SCSI_PASS_THROUGH on one record that is input (the first `inLength` bytes) and
// output (`outLength` bytes) of the request.
inline BOOL PassThrough(HANDLE volume, void* record, DWORD inLength, DWORD outLength)
{
    DWORD returned = 0;
    return DeviceIoControl(volume, IOCTL_SCSI_PASS_THROUGH, record, inLength, record, outLength, &returned, nullptr);
}

// IOCTL_SCSI_PASS_THROUGH_DIRECT on a record of `length` bytes, input and output.
inline BOOL PassThroughDirect(HANDLE volume, void* record, DWORD length)
{
    DWORD returned = 0;
    return DeviceIoControl(volume, IOCTL_SCSI_PASS_THROUGH_DIRECT, record, length, record, length, &returned,
                           nullptr);
}

// The error code of the calling thread's last failed call (read it right after the call).
DWORD LastError();

void Wait(DWORD milliseconds);

// Milliseconds since the system started, wrapping at 2^32 (differences stay right).
inline DWORD Ticks() { return GetTickCount(); }

}  // namespace volume_io
