// The removable-disk job through the shipped DLL and the project's USBDisk.dll, and its
// fair ceiling: a loop on a thread of its own that makes exactly the calls the job must
// make (the disk's entry points, each looked up by name anew for every call as the
// binding does, the file reads, the compare, the status text copy and one post per
// block to the same host window), and nothing else.
#pragma once
#include <windows.h>

#include <string>

#include "rig.h"

// Three images at their disk byte offsets, on a disk image file.
struct DiskLayout {
    std::string disk;
    std::string images[3];
    DWORD offsets[3];
    DWORD bytes;  // of the three images together
};

RunFigures DiskJob(Rig& rig, const DiskLayout& layout);
RunFigures DiskFairCeiling(Rig& rig, const DiskLayout& layout);
