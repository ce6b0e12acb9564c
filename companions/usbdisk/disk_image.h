// A disk image file seen as an array of 512-byte sectors; or a real disk opened by its
// device path ("\\.\PhysicalDrive2"), read and written at the same sector offsets.
#pragma once
#include <windows.h>

#include "framework/handle.h"

class DiskImage {
public:
    static constexpr DWORD SECTOR_SIZE = 512;

    DiskImage() = default;
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;

    // Opens an existing file, or with `device` a disk, for reading and writing, closing
    // any image open before; false (the system's code left for GetLastError) when it
    // cannot be opened. A disk's writes go through to it before they count as done.
    bool Open(const char* path, bool device);
    // An image file that is a file on a disk, not a console, pipe or other device.
    bool IsPlainFile() const;
    void Close();
    bool IsOpen() const { return bool(m_file); }
    HANDLE handle() const { return m_file.Get(); }  // still owned here
    // The file's whole sectors, at most 0xFFFFFFFF.
    DWORD Sectors() const;

    // Reads `count` sectors from `lba`; sectors past the file's end read as zeros.
    bool Read(DWORD lba, DWORD count, void* buffer);
    // Writes `count` sectors at `lba`; the file grows when they reach past its end.
    bool Write(DWORD lba, DWORD count, const void* buffer);

    bool Flush();

private:
    bool Seek(DWORD lba);
    // One transfer in bytes for `count` sectors; false when it does not fit one call.
    static bool TransferBytes(DWORD count, DWORD* bytes);

    CHandle m_file;
    bool m_device = false;      // a device path: its size is the disk's, not a file's
    DWORD m_deviceSectors = 0;  // asked once, when opened
};
