// C_USBDiskCmd: the binding to the outside library USBDisk.dll, loaded on first use
// from this library's folder; one entry point looked up per call, cdecl.
#pragma once
#include <windows.h>

class C_USBDiskCmd {
public:
    C_USBDiskCmd() = default;
    virtual ~C_USBDiskCmd();  // frees the library
    C_USBDiskCmd(const C_USBDiskCmd&) = delete;
    C_USBDiskCmd& operator=(const C_USBDiskCmd&) = delete;

    // Every operation returns 1 for success, 0 for failure.
    BOOL LoadDiskLib();
    BOOL Init(const char* diskName);
    void Final();
    BOOL ReadLba(DWORD lba, DWORD count, void* buffer);
    BOOL WriteLba(DWORD lba, DWORD count, void* buffer);
    // The disk's size in bytes; 0 on failure.
    BOOL GetDiskSize(DWORD* bytes);
    BOOL Flush();

private:
    HMODULE m_hDll = nullptr;  // USBDisk.dll once loaded; owned
};
