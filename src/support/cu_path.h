// C_CUPath: a path split into drive, folder, name and extension, double-byte aware.
#pragma once
#include "support/cu_string.h"

class C_CUPath {
public:
    static constexpr size_t PART_SIZE = 256;  // each part holds at most 255 bytes of text

    // Splits `path` (may be null) into the four parts. A drive that is a longer device
    // name before the first colon (USB:) is kept whole, cut like the other parts to its
    // first 255 bytes of whole characters when longer.
    void SetPath(const char* path);
    C_CUString GetDrive() const;
    C_CUString GetDir() const;
    C_CUString GetFName() const;
    C_CUString GetExt() const;
    // Name and extension: the file name without drive and folders.
    C_CUString GetFileName() const;

private:
    void Split(const char* text);

    C_CUString m_strPath;
    char m_szDrive[PART_SIZE] = {};
    char m_szDir[PART_SIZE] = {};
    char m_szFName[PART_SIZE] = {};
    char m_szExt[PART_SIZE] = {};
};

// Whether `text` holds a folder separator (backslash or slash) as a character of its own: the
// trail byte of a double-byte character in the system's code page is no separator.
bool HasPathSeparator(const char* text);
