// C_CUPath: a path split into drive, folder, name and extension, double-byte aware.
#pragma once
#include "support/cu_string.h"

class C_CUPath {
public:
    static constexpr size_t PART_SIZE = 256;  // each part holds at most 255 bytes of text

    void SetPath(const char* path);
    C_CUString GetDrive() const;
    C_CUString GetDir() const;
    C_CUString GetFName() const;
    C_CUString GetExt() const;
    // Name and extension: the file name without drive and folders.
    C_CUString GetFileName() const;

private:
    C_CUString m_strPath;
    char m_szDrive[PART_SIZE] = {};
    char m_szDir[PART_SIZE] = {};
    char m_szFName[PART_SIZE] = {};
    char m_szExt[PART_SIZE] = {};
};
