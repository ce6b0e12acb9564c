// C_USBDiskCmd: the binding to the outside library USBDisk.dll, loaded on first use from
// this library's folder. Each operation looks its entry point up anew (cdecl) and turns
// the library's result, 0 for success, into 1 for success and 0 for failure.
#pragma once
#include <windows.h>

#include "framework/handle.h"

class C_USBDiskCmd {
public:
    C_USBDiskCmd() = default;
    virtual ~C_USBDiskCmd() = default;
    C_USBDiskCmd(const C_USBDiskCmd&) = delete;
    C_USBDiskCmd& operator=(const C_USBDiskCmd&) = delete;

    // Loads USBDisk.dll beside this library unless it is loaded; a failed load shows the
    // loader's box (caption "TolvaWriter", no owner) and is tried again next time.
    BOOL LoadDiskLib();
    BOOL Init(const char* diskName);
    void Final();
    BOOL ReadLba(DWORD lba, DWORD count, void* buffer);
    BOOL WriteLba(DWORD lba, DWORD count, void* buffer);
    // The disk's size in bytes, 0 on failure. A disk of 4 GiB or more gives 0xFFFFFFFF,
    // the largest size that 32 bits hold, so that it is never taken for a small one.
    BOOL GetDiskSize(DWORD* bytes);
    BOOL Flush();

private:
    // The entry point `name`, loading the library first when needed; null when either
    // is missing (without any message).
    FARPROC Entry(const char* name);

    CModule m_hDll;  // USBDisk.dll once loaded
};
