// The disk behind the six entry points: one image file or disk, the volumes of that disk
// held locked while it is open, the configured faults and the record of calls, all under
// one lock (the job's worker and the test's thread meet here).
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

#include "call_log.h"
#include "disk_image.h"
#include "framework/lock.h"
#include "usbdisk_control.h"
#include "volume_locks.h"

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
    // Why the last Init failed, in one line that names the disk or volume; empty after
    // an Init that opened. Returns the text's length; `buffer` gets as much as fits.
    DWORD ErrorText(char* buffer, DWORD size);

    void Reset();
    void SetFaults(const UsbDiskFaults& faults);
    void RecordCalls(bool record);
    DWORD CallCount();
    bool GetCall(DWORD index, UsbDiskCall* call);

    UsbDisk(const UsbDisk&) = delete;
    UsbDisk& operator=(const UsbDisk&) = delete;

private:
    UsbDisk() = default;
    ~UsbDisk() = default;

    int Opened(const char* diskName);
    // A failed Init: keeps `text`, records the call and leaves `error` for GetLastError.
    int Refused(DWORD error, const std::string& text, const char* diskName);
    // The open disk's volumes unlocked and the disk closed, after its writes are flushed.
    void CloseDisk();
    // The disk closed and its volumes unlocked, as they stand.
    void Unlocked();
    // Whether the sectors lba .. lba + count - 1 lie on the disk as reported.
    bool OnDisk(DWORD lba, DWORD count) const;
    static bool Covers(DWORD lba, DWORD count, DWORD sector);
    DWORD ReportedSectors() const;
    int Record(int entry, DWORD lba, DWORD count, int result, const char* diskName = nullptr);

    CCriticalSection m_lock;
    DiskImage m_image;
    VolumeLocks m_locks;      // the open disk's volumes; none for an image file
    bool m_lockedItself = false;  // the open device is a volume, locked through its own handle
    std::string m_errorText;  // why the last Init failed
    UsbDiskFaults m_faults;
    DWORD m_initFailuresLeft = 0;
    CallLog m_calls;
};
