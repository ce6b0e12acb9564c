// The disk identifier text that a host hands to USBDisk.dll, read as what it names: an
// image file, a whole disk by its number, or the disk that holds a drive letter's volume.
// A fixed disk is written only when its name carries FIXED_DISK_PREFIX: the one way a
// host says that it means a disk that is neither removable nor on USB.
#pragma once
#include <windows.h>

#include <string>

constexpr char FIXED_DISK_PREFIX[] = "fixed:";
// Beyond this a number is a typing error, not a disk of this machine.
constexpr DWORD LARGEST_DISK_NUMBER = 999;

enum class DiskNameKind {
    ImageFile,      // any path outside the device namespace
    PhysicalDrive,  // \\.\PhysicalDriveN
    Volume,         // \\.\X:  (the disk holding that volume)
    Refused,        // a device name that is neither of the two above
};

struct DiskName {
    DiskNameKind kind = DiskNameKind::Refused;
    DWORD number = 0;        // PhysicalDrive
    char letter = 0;         // Volume, upper case
    bool onPurpose = false;  // carried FIXED_DISK_PREFIX
    std::string path;        // the name without the prefix
    std::string problem;     // Refused: why, in one line that quotes the name
};

DiskName ParseDiskName(const char* text);

// "\\.\PhysicalDrive3"
std::string PhysicalDrivePath(DWORD number);
// "\\.\F:"
std::string VolumePath(char letter);
