// C_ImageFile: an image file opened for one transfer step, read in blocks.
#pragma once
#include <windows.h>

class C_ImageFile {
public:
    C_ImageFile() = default;
    ~C_ImageFile() { Close(); }
    C_ImageFile(const C_ImageFile&) = delete;
    C_ImageFile& operator=(const C_ImageFile&) = delete;

    // Opens an existing file for reading, shared with nobody while the job reads it.
    bool Open(const char* path);
    // The file's whole length, 64 bits wide, or 0 when it cannot be asked.
    unsigned long long Length() const;
    // Reads up to `bytes` into `buffer`; returns the bytes that arrived.
    DWORD Read(void* buffer, DWORD bytes);
    // Closes the file now, once; a closed file reads nothing.
    void Close();

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;  // owned
};

// The whole length of the file at `path`, 0 when it cannot be opened (whoever writes it
// then finds that out). Others may read the file meanwhile.
unsigned long long MeasureImageFile(const char* path);
