// Which disk a disk identifier text reaches, what it is, and whether USBDisk.dll writes
// it. The one judgement that both USBDisk.dll (at Init) and the host tool (before it
// calls TolvaWriter.dll) make, so that the tool refuses exactly what the library would.
//
// Refused, whatever the name: a disk that holds a volume the running Windows needs
// (system_disk.h). Refused by default: a disk that is neither removable nor on USB, or
// that does not say; it is written only when named "fixed:\\.\PhysicalDriveN".
#pragma once
#include <windows.h>

#include <string>

#include "disk_name.h"
#include "disk_probe.h"

// Bit 29 marks an application's own error codes: these are no system call's.
constexpr DWORD USBDISK_ERROR_SYSTEM_DISK = 0x20000001;   // the disk of the running Windows
constexpr DWORD USBDISK_ERROR_FIXED_DISK = 0x20000002;    // neither removable nor USB, not named on purpose
constexpr DWORD USBDISK_ERROR_UNKNOWN_DISK = 0x20000003;  // cannot tell whether it holds the running Windows

struct DiskTarget {
    DiskName name;
    bool device = false;     // a disk, not an image file
    std::string openPath;    // what the data go through: the file, the disk, or the letter's own device
    bool numbered = false;   // the disk's number is known
    DWORD number = 0;
    StorageFacts storage;
    unsigned long long bytes = 0;  // 0: unknown
    std::string letters;     // the volumes on it, to lock before writing: "FG"
    bool refused = false;
    DWORD error = 0;         // refused: the system's code, or one of USBDISK_ERROR_*
    std::string text;        // refused: one line that names the disk and says why
    std::string why;         // refused: the reason alone, for a list of disks

    // "disk 2 (\\.\PhysicalDrive2: USB, removable, 16 MiB, Tolva Stick; F:)"
    std::string Describe() const;
};

DiskTarget JudgeTarget(const char* diskName);

// "16 MiB", "1.5 GiB"
std::string SizeText(unsigned long long bytes);
