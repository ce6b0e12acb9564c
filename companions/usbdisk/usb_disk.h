// The disk behind the six entry points: one image file, the configured faults and the
// record of calls, all under one lock (the job's worker and the test's thread meet here).
#pragma once
#include <windows.h>

#include <cstddef>

#include "call_log.h"
#include "disk_image.h"
#include "usbdisk_control.h"

// The storage information record that GetStorInfo fills: six 32-bit words.
struct StorageInfo {
    DWORD sectorSize;  // bytes per sector
    DWORD reserved[4];
    DWORD sectors;     // the disk's size in sectors
};
static_assert(sizeof(StorageInfo) == 24, "the storage information record is 24 bytes");
static_assert(offsetof(StorageInfo, sectors) == 20, "the sector count is the sixth word");

class UsbDisk {
public:
    static UsbDisk& Instance();

    int Init(const char* diskName);
    int Final();
    int ReadLba(DWORD lba, DWORD count, void* buffer);
    int WriteLba(DWORD lba, DWORD count, const void* buffer);
    int GetStorInfo(void* record);
    int Flush();

    void Reset();
    void SetFaults(const UsbDiskFaults& faults);
    void RecordCalls(bool record);
    DWORD CallCount();
    bool GetCall(DWORD index, UsbDiskCall* call);

    UsbDisk(const UsbDisk&) = delete;
    UsbDisk& operator=(const UsbDisk&) = delete;

private:
    UsbDisk();
    ~UsbDisk();

    int Opened(const char* diskName);
    // Whether the sectors lba .. lba + count - 1 lie on the disk as reported.
    bool OnDisk(DWORD lba, DWORD count) const;
    static bool Covers(DWORD lba, DWORD count, DWORD sector);
    DWORD ReportedSectors() const;
    int Record(int entry, DWORD lba, DWORD count, int result, const char* diskName = nullptr);

    CRITICAL_SECTION m_lock;
    DiskImage m_image;
    UsbDiskFaults m_faults;
    DWORD m_initFailuresLeft = 0;
    CallLog m_calls;
};
