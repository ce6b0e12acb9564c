/*
 * Wraps one Win32 file handle, with INVALID_HANDLE_VALUE as the closed state; opening closes the
 * previous file first.
 */
#include "jobs/step_file.h"

bool C_StepFile::OpenForReading(const char* path)
{
    Close();
    if (!path || !*path)
        return false;
    m_hFile = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsOpen();
}

void C_StepFile::CreateForWriting(const char* path)
{
    Close();
    if (path && *path)
        m_hFile = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A failing GetFileSize yields INVALID_FILE_SIZE (0xFFFFFFFF), not 0.
DWORD C_StepFile::Length() const { return IsOpen() ? GetFileSize(m_hFile, nullptr) : 0; }

DWORD C_StepFile::Read(void* buffer, DWORD length)
{
    DWORD done = 0;
    if (!IsOpen() || !ReadFile(m_hFile, buffer, length, &done, nullptr))
        return 0;
    // At the end of the file ReadFile succeeds with a count of 0, which callers cannot tell from a
    // failure.
    return done;
}

DWORD C_StepFile::Write(const void* buffer, DWORD length)
{
    DWORD done = 0;
    if (!IsOpen() || !WriteFile(m_hFile, buffer, length, &done, nullptr))
        return 0;
    return done;
}

void C_StepFile::Close()
{
    if (IsOpen())
        CloseHandle(m_hFile);
    // Makes a second Close, such as the destructor's, do nothing.
    m_hFile = INVALID_HANDLE_VALUE;
}
