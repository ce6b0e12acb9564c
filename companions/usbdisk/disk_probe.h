// What the storage stack says about a disk or a volume, each question in one small
// function. Handles opened here for questions only (no data access) need no
// administrator and touch no data; the caller closes them (CHandle).
#pragma once
#include <windows.h>
#include <winioctl.h>

#include <string>

// The disk or volume at `path` ("\\.\PhysicalDrive1", "\\.\F:"), opened for questions
// only; INVALID_HANDLE_VALUE with the system's error when it cannot be opened.
HANDLE OpenForQuestions(const std::string& path);

// The storage descriptor's answer (IOCTL_STORAGE_QUERY_PROPERTY).
struct StorageFacts {
    bool known = false;  // false: the query failed with `error`
    DWORD error = 0;
    STORAGE_BUS_TYPE bus = BusTypeUnknown;
    bool removable = false;
    std::string vendor, product, serial;  // trimmed; may be empty
};
StorageFacts AskStorage(HANDLE device);

// The disk number that holds the volume (IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS): false when
// the volume cannot tell, or spans several disks.
bool VolumeDisk(HANDLE volume, DWORD* disk);

// The disk's size in bytes: geometry, then length, then the disk's own READ CAPACITY;
// 0 when none answers.
unsigned long long DiskBytes(HANDLE device);

// "USB", "SATA", ... for the user.
const char* BusName(STORAGE_BUS_TYPE bus);
