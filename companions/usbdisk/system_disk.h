// The volumes that the running Windows cannot do without: the one that holds the Windows
// folder (the boot volume), the one it started from (the system volume, when Setup has
// recorded it) and every volume with a page file at its root. Their disks are never
// written, whatever the name that reaches them.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct SystemVolume {
    char letter = 0;         // 0: the system volume without a drive letter
    std::string path;        // what to open to ask it: "\\.\C:" or a GLOBALROOT path
    std::string what;        // "holds the Windows folder", "holds a page file", ...
};

// Every such volume that can be named now.
std::vector<SystemVolume> SystemVolumes(const std::string& letters);

// The letter of the Windows folder's volume, or 0.
char WindowsLetter();

// The drive letters present now, "CDF"; only C: to Z: (A: and B: are floppies).
std::string DriveLetters();
