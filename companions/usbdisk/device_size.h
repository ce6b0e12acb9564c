// The size of a disk opened by its Windows device path ("\\.\F:" and the like), where
// the file size means nothing: the storage stack's length query first, and where that is
// not answered (Wine's raw devices), the disk's own READ CAPACITY through SCSI pass-through.
#pragma once
#include <windows.h>

// Whole 512-byte sectors of the disk behind `device`, at most 0xFFFFFFFF; false when
// neither way tells.
bool DeviceSectors(HANDLE device, DWORD* sectors);
