#include "jobs/job_file.h"

#include "core/block_path.h"
#include "support/cu_path.h"

namespace {

unsigned long long LengthOf(HANDLE file)
{
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return 0;
    // A file of 4 GB + 5 bytes gives high 1 and low 5, joined to 4294967301.
    return (static_cast<unsigned long long>(high) << 32) | low;
}

}  // namespace

bool C_JobFile::OpenForReading(const std::string& path, bool shareReads)
{
    Close();
    m_nError = 0;
    if (path.empty())
        return false;
    const DWORD share = shareReads ? FILE_SHARE_READ : 0;
    m_hFile.Reset(CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!IsOpen())
        KeepError();
    return IsOpen();
}

void C_JobFile::CreateForWriting(const std::string& path)
{
    Close();
    m_nError = 0;
    if (path.empty())
        return;
    m_hFile.Reset(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!IsOpen())
        KeepError();
}

uint64_t C_JobFile::Length() const { return IsOpen() ? LengthOf(m_hFile.Get()) : 0; }

TOLVA_BLOCK_PATH uint32_t C_JobFile::Read(uint8_t* buffer, uint32_t length)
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

TOLVA_BLOCK_PATH uint32_t C_JobFile::Write(const uint8_t* data, uint32_t length)
{
    DWORD done = 0;
    if (!IsOpen())
        return 0;
    if (!WriteFile(m_hFile.Get(), data, length, &done, nullptr)) {
        KeepError();
        return 0;
    }
    return done;
}

void C_JobFile::Close() { m_hFile.Reset(); }

std::string C_JobFile::FileNameOf(const std::string& path) const
{
    C_CUPath split;
    split.SetPath(path.c_str());
    return split.GetFileName().c_str();
}

unsigned long long MeasureFile(const char* path)
{
    if (!path || !*path)
        return 0;
    const CHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? LengthOf(file.Get()) : 0;
}
