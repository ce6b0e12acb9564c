// C_StepFile: the host-side file of one transfer step: an image read from, or an
// upload file written to. Owns its handle and closes it once.
#pragma once
#include <windows.h>

class C_StepFile {
public:
    C_StepFile() = default;
    ~C_StepFile() { Close(); }
    C_StepFile(const C_StepFile&) = delete;
    C_StepFile& operator=(const C_StepFile&) = delete;

    // Opens an existing file for reading, shared with nobody; false for a null or empty
    // path and for a file that cannot be opened.
    bool OpenForReading(const char* path);
    // Creates (or replaces) a file for writing, shared with nobody. A failure is not
    // reported here: every later Write then moves nothing.
    void CreateForWriting(const char* path);
    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }
    // The low 32 bits of the file's size.
    DWORD Length() const;
    // The bytes actually read or written; 0 on failure.
    DWORD Read(void* buffer, DWORD length);
    DWORD Write(const void* buffer, DWORD length);
    void Close();

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;  // owned
};
