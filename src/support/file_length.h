// File lengths, optionally through the outside library FileAttributes.dll, which is
// looked for once, beside the host's executable, while this library is being loaded.
#pragma once
#include <windows.h>

#include "framework/handle.h"

class C_CUFileAttributes {
public:
    C_CUFileAttributes();   // loads FileAttributes.dll silently when the platform allows and the folder is known
    C_CUFileAttributes(const C_CUFileAttributes&) = delete;
    C_CUFileAttributes& operator=(const C_CUFileAttributes&) = delete;

    // The file's length in bytes (its low 32 bits, signed), or -1.
    int GetFileLength(const char* path);

private:
    CModule m_hLib;  // FileAttributes.dll when loaded
};

// The one file-attributes object, made while the library is being loaded.
extern C_CUFileAttributes g_fileAttributes;

// Forwards to g_fileAttributes.
int GetFileLength(const char* path);
