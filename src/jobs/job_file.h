// C_JobFile: the host-side file of one transfer: an image read from, or an upload file
// written to. Not copyable: its handle's owner closes the file once.
#pragma once
#include <windows.h>

#include "core/file_lengths.h"
#include "framework/handle.h"

class C_JobFile {
public:
    C_JobFile() = default;

    // Opens an existing file for reading, shared with nobody while the job reads it, or
    // with `shareReading` shared with readers only (nobody may write it meanwhile); false
    // for a null or empty path and for a file that cannot be opened.
    bool OpenForReading(const char* path, bool shareReading);
    // Creates (or replaces) a file for writing, shared with nobody. A failure is not
    // reported here: every later Write then moves nothing.
    void CreateForWriting(const char* path);
    bool IsOpen() const { return static_cast<bool>(m_hFile); }
    // The file's whole length, 64 bits wide; 0 when the file is not open.
    unsigned long long Length() const;
    // The bytes actually read or written; 0 on failure.
    DWORD Read(void* buffer, DWORD length);
    DWORD Write(const void* buffer, DWORD length);
    // Closes the file now; a closed file moves nothing.
    void Close();
    // The Windows error code of this file's last failed call; 0 when none failed.
    DWORD error() const { return m_nError; }

private:
    // Keeps the calling thread's error code of a call that just failed.
    void KeepError() { m_nError = GetLastError(); }

    CHandle m_hFile;
    DWORD m_nError = 0;
};

// The whole length of the file at `path`, 0 when it cannot be opened (whoever writes it
// then finds that out). Others may read the file meanwhile.
unsigned long long MeasureFile(const char* path);

// The lengths a plan is made from, measured with MeasureFile.
class C_MeasuredFiles : public core::FileLengths {
public:
    uint64_t LengthOf(const std::string& path) const override { return MeasureFile(path.c_str()); }
};
