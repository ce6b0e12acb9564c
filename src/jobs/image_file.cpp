/*
 * Wraps one Win32 file handle: Open fills it, Length and Read use it, and Close resets it so that
 * the destructor's own Close finds nothing left to do. MeasureImageFile works on a separate handle
 * that it closes itself.
 */
#include "jobs/image_file.h"

namespace {

unsigned long long LengthOf(HANDLE file)
{
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    // 0xFFFFFFFF is also the true low half of some lengths, such as 4 GB - 1, so the error code
    // has to decide.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return 0;
    return (static_cast<unsigned long long>(high) << 32) | low;
}

}  // namespace

void C_ImageFile::Close()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}

bool C_ImageFile::Open(const char* path)
{
    // A second Open is refused and the current file stays open; overwriting the handle would leak
    // it.
    if (m_hFile != INVALID_HANDLE_VALUE || !path)
        return false;
    m_hFile = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return m_hFile != INVALID_HANDLE_VALUE;
}

unsigned long long C_ImageFile::Length() const
{
    return m_hFile == INVALID_HANDLE_VALUE ? 0 : LengthOf(m_hFile);
}

DWORD C_ImageFile::Read(void* buffer, DWORD bytes)
{
    DWORD got = 0;
    if (m_hFile == INVALID_HANDLE_VALUE || !ReadFile(m_hFile, buffer, bytes, &got, nullptr))
        return 0;
    return got;
}

unsigned long long MeasureImageFile(const char* path)
{
    if (!path || !*path)
        return 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    unsigned long long length = LengthOf(file);
    CloseHandle(file);
    return length;
}
