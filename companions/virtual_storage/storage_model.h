// The disks and volumes of the virtual storage, and what Windows does with them: a disk's
// bytes live in a file; a volume is a run of a disk's sectors with a file system mounted
// on it. Writes that reach a mounted volume's sectors are refused (ERROR_ACCESS_DENIED)
// until a handle of that volume has locked and dismounted it; a volume with a file open
// on it cannot be locked. Closing the locking handle, or unlocking, mounts it again.
// Sectors outside every volume (the partition table) take writes, as on Windows.
//
// No Windows hooks here (virtual_storage.cpp attaches this to a module); not thread-safe
// on its own: the caller holds one lock around every use.
#pragma once
#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct VirtualDiskInfo {
    DWORD number = 0;
    DWORD sectors = 0;
    STORAGE_BUS_TYPE bus = BusTypeUsb;
    bool removable = true;
    std::string vendor = "Tolva";
    std::string product = "Virtual Disk";
    // False: the storage-property query fails (ERROR_NOT_SUPPORTED), as Wine's does on a
    // drive that maps to a device.
    bool answersProperty = true;
};

struct VirtualVolumeInfo {
    char letter = 0;
    DWORD disk = 0;
    DWORD firstSector = 0;
    DWORD sectors = 0;
    bool pageFile = false;  // a page file at its root
    // The letter opens the whole disk and cannot say which disk it is on, as a Wine drive
    // mapped to a device node does; FIRST_SECTOR and SECTORS are the disk's.
    bool wholeDisk = false;
};

class StorageModel {
public:
    StorageModel() = default;
    ~StorageModel();
    StorageModel(const StorageModel&) = delete;
    StorageModel& operator=(const StorageModel&) = delete;

    // A disk whose bytes are the file `path` (created, zero-filled, when missing).
    bool AddDisk(const VirtualDiskInfo& info, const std::string& path);
    bool AddVolume(const VirtualVolumeInfo& info);
    void SetOpenFiles(char letter, int files);

    // --- what the hooks ask ---
    // A handle for "\\.\PhysicalDriveN" or "\\.\X:"; null when the path is not one of
    // this storage's (*ours false) or names nothing here (*ours true, *error set).
    HANDLE Open(const char* path, DWORD access, bool* ours, DWORD* error);
    bool Owns(HANDLE handle) const;
    bool Close(HANDLE handle);
    // DeviceIoControl on one of this storage's handles: false with *error.
    bool Control(HANDLE handle, DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
                 DWORD* returned, DWORD* error);
    bool Seek(HANDLE handle, LONGLONG distance, DWORD method, LONGLONG* position, DWORD* error);
    bool Read(HANDLE handle, void* buffer, DWORD bytes, DWORD* done, DWORD* error);
    bool Write(HANDLE handle, const void* buffer, DWORD bytes, DWORD* done, DWORD* error);
    bool Flush(HANDLE handle, DWORD* error);
    DWORD LetterMask() const;
    // "X:\pagefile.sys" of a volume here: 1 present, 0 absent, -1 not this storage's.
    int PageFile(const char* path) const;

    // --- what happened ---
    std::vector<uint8_t> Bytes(DWORD disk) const;
    // Events in order: "lock F", "dismount F", "unlock F", "write 2 0+8" (disk, sector,
    // count), "refused write 2 2048+8", "flush 2", "open 2 rw".
    const std::vector<std::string>& events() const { return m_events; }
    void ClearEvents() { m_events.clear(); }
    int openHandles() const;

private:
    struct Disk {
        VirtualDiskInfo info;
        std::FILE* file = nullptr;  // owned
    };
    struct Volume {
        VirtualVolumeInfo info;
        int openFiles = 0;
        uintptr_t lockedBy = 0;  // the handle holding the lock, 0 for none
        bool dismounted = false;
    };
    struct Handle {
        bool isVolume = false;
        DWORD disk = 0;
        char letter = 0;
        DWORD access = 0;
        uint64_t position = 0;
    };

    Handle* Find(HANDLE handle);
    Disk* DiskOf(const Handle& h);
    Volume* VolumeOf(const Handle& h);
    uint64_t Length(const Handle& h);
    uint64_t Base(const Handle& h);  // the handle's byte 0 on its disk
    bool Descriptor(const Handle& h, void* out, DWORD outLength, DWORD* returned);
    bool LockControl(const Handle& h, uintptr_t id, DWORD code, DWORD* error);
    // A volume that refuses a write of disk bytes [start, end) through handle `id`.
    const Volume* MountedIn(DWORD disk, uint64_t start, uint64_t end, uintptr_t id) const;
    void Unlocked(Volume& v, const char* why);

    static constexpr uintptr_t HANDLE_BASE = 0x6D000000;  // apart from Wine's and the Tolva device's
    std::map<DWORD, Disk> m_disks;
    std::map<char, Volume> m_volumes;
    std::map<uintptr_t, Handle> m_handles;
    uintptr_t m_next = HANDLE_BASE;
    std::vector<std::string> m_events;
};
