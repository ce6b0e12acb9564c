#include "jobs/job_file.h"

namespace {

unsigned long long LengthOf(HANDLE file)
{
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return 0;
    return (static_cast<unsigned long long>(high) << 32) | low;
}

}  // namespace

bool C_JobFile::OpenForReading(const char* path, bool shareReading)
{
    Close();
    m_nError = 0;
    if (!path || !*path)
        return false;
    const DWORD share = shareReading ? FILE_SHARE_READ : 0;
    m_hFile.Reset(CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!IsOpen())
        KeepError();
    return IsOpen();
}

void C_JobFile::CreateForWriting(const char* path)
{
    Close();
    m_nError = 0;
    if (!path || !*path)
        return;
    m_hFile.Reset(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!IsOpen())
        KeepError();
}

unsigned long long C_JobFile::Length() const { return IsOpen() ? LengthOf(m_hFile.Get()) : 0; }

DWORD C_JobFile::Read(void* buffer, DWORD length)
{
    DWORD done = 0;
    if (!IsOpen())
        return 0;
    if (!ReadFile(m_hFile.Get(), buffer, length, &done, nullptr)) {
        KeepError();
        return 0;
    }
    return done;
}

DWORD C_JobFile::Write(const void* buffer, DWORD length)
{
    DWORD done = 0;
    if (!IsOpen())
        return 0;
    if (!WriteFile(m_hFile.Get(), buffer, length, &done, nullptr)) {
        KeepError();
        return 0;
    }
    return done;
}

void C_JobFile::Close() { m_hFile.Reset(); }

unsigned long long MeasureFile(const char* path)
{
    if (!path || !*path)
        return 0;
    const CHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? LengthOf(file.Get()) : 0;
}
