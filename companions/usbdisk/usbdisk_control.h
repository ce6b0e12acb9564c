// The project's USBDisk.dll: what a test or benchmark may configure in it and read back
// from it, through exports of its own beside the six disk entry points.
#pragma once
#include <windows.h>

constexpr DWORD USBDISK_NO_SECTOR = 0xFFFFFFFF;  // "no fault at any sector"
constexpr DWORD USBDISK_NAME_SIZE = 260;         // disk identifier text kept per recorded Init

// The faults of the disk. A reset gives the defaults below: a plain, working disk.
struct UsbDiskFaults {
    DWORD initFailures = 0;                    // Init fails this many times before it opens
    DWORD failWriteSector = USBDISK_NO_SECTOR;  // a write that covers this sector fails
    DWORD failReadSector = USBDISK_NO_SECTOR;   // a read that covers this sector fails
    DWORD corruptReadSector = USBDISK_NO_SECTOR;  // a read that covers it gets one byte changed
    BOOL failStorInfo = FALSE;                 // GetStorInfo fails
    BOOL overrideSectors = FALSE;              // GetStorInfo reports `sectors`, not the image's
    DWORD sectors = 0;                         // and the transfers may reach that far
    int failResult = 1;                        // what a failing entry point returns
    int initOkResult = 0;                      // what each entry point returns on success
    int readOkResult = 0;
    int writeOkResult = 0;
    int storInfoOkResult = 0;
};

enum UsbDiskEntry : int {
    USBDISK_INIT = 1,
    USBDISK_FINAL,
    USBDISK_READ,
    USBDISK_WRITE,
    USBDISK_STOR_INFO,
    USBDISK_FLUSH,
};

// One call of a disk entry point as the library saw it.
struct UsbDiskCall {
    int entry;      // UsbDiskEntry
    DWORD lba;      // ReadLba, WriteLba
    DWORD count;    // ReadLba, WriteLba
    int result;     // what the entry point returned
    char diskName[USBDISK_NAME_SIZE];  // Init: its argument, cut to fit
};

// The control exports (cdecl), by name.
using UsbDiskResetFn = void(__cdecl*)();  // default faults, no calls recorded
using UsbDiskSetFaultsFn = void(__cdecl*)(const UsbDiskFaults* faults);
using UsbDiskCallCountFn = DWORD(__cdecl*)();
using UsbDiskGetCallFn = BOOL(__cdecl*)(DWORD index, UsbDiskCall* call);  // FALSE past the end
using UsbDiskRecordCallsFn = void(__cdecl*)(BOOL record);  // on after a reset

// The six disk entry points (cdecl).
using UsbDiskInitFn = int(__cdecl*)(const char* diskName);
using UsbDiskFinalFn = int(__cdecl*)();
using UsbDiskLbaFn = int(__cdecl*)(DWORD lba, DWORD count, void* buffer);
using UsbDiskStorInfoFn = int(__cdecl*)(void* record);
using UsbDiskFlushFn = int(__cdecl*)();
// Beside them: why the last Init failed (empty after one that opened); returns the text's
// length, and `buffer` gets as much as fits with its NUL.
using UsbDiskErrorTextFn = DWORD(__cdecl*)(char* buffer, DWORD size);
