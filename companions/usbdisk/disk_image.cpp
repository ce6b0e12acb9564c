/*
 * Turns sector numbers into byte offsets and moves data through one synchronous file handle. Open
 * sets the handle and, for a disk, its size; Read and Write then check the byte count with
 * TransferBytes and position the handle with Seek. The two share that handle's file pointer, so
 * calls from several threads on one object must not overlap.
 */
#include "disk_image.h"

#include <cstring>

#include "disk_probe.h"

bool DiskImage::Open(const char* path, bool device)
{
    Close();
    if (!path) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    m_device = device;
    m_file.Reset(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, m_device ? FILE_FLAG_WRITE_THROUGH : FILE_ATTRIBUTE_NORMAL, nullptr));
    if (m_device && IsOpen()) {
        // DiskBytes gives 0 when the disk does not tell its size; Open still succeeds and Sectors
        // then reports 0.
        const unsigned long long bytes = DiskBytes(m_file.Get());
        m_deviceSectors = bytes / SECTOR_SIZE > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<DWORD>(bytes / SECTOR_SIZE);
    }
    return IsOpen();
}

bool DiskImage::IsPlainFile() const { return IsOpen() && !m_device && GetFileType(m_file.Get()) == FILE_TYPE_DISK; }

void DiskImage::Close() { m_file.Reset(); }

DWORD DiskImage::Sectors() const
{
    // m_device keeps its value after Close, so IsOpen guards against a stale count.
    if (m_device)
        return IsOpen() ? m_deviceSectors : 0;
    LARGE_INTEGER size = {};
    if (!IsOpen() || !GetFileSizeEx(m_file.Get(), &size))
        return 0;
    unsigned long long sectors = static_cast<unsigned long long>(size.QuadPart) / SECTOR_SIZE;
    return sectors > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<DWORD>(sectors);
}

bool DiskImage::Read(DWORD lba, DWORD count, void* buffer)
{
    DWORD bytes = 0;
    if (!TransferBytes(count, &bytes) || !Seek(lba))
        return false;
    DWORD got = 0;
    if (!ReadFile(m_file.Get(), buffer, bytes, &got, nullptr))
        return false;
    // A 2-sector read at the last sector of a file gets 512 bytes and zeroes the other 512.
    std::memset(static_cast<BYTE*>(buffer) + got, 0, bytes - got);  // past the file's end
    return true;
}

bool DiskImage::Write(DWORD lba, DWORD count, const void* buffer)
{
    DWORD bytes = 0;
    if (!TransferBytes(count, &bytes) || !Seek(lba))
        return false;
    DWORD put = 0;
    return WriteFile(m_file.Get(), buffer, bytes, &put, nullptr) && put == bytes;
}

bool DiskImage::Flush() { return IsOpen() && FlushFileBuffers(m_file.Get()); }

bool DiskImage::Seek(DWORD lba)
{
    LARGE_INTEGER position;
    // Widened before the multiplication, since sector 8388608 already starts at 4 GiB.
    position.QuadPart = static_cast<LONGLONG>(lba) * SECTOR_SIZE;
    return IsOpen() && SetFilePointerEx(m_file.Get(), position, nullptr, FILE_BEGIN);
}

bool DiskImage::TransferBytes(DWORD count, DWORD* bytes)
{
    // A 32-bit process cannot hold a buffer of 4 GiB or more; such a count is refused
    // instead of being cut to its low 32 bits.
    unsigned long long all = static_cast<unsigned long long>(count) * SECTOR_SIZE;
    if (all > 0xFFFFFFFFull)
        return false;
    *bytes = static_cast<DWORD>(all);
    return true;
}
