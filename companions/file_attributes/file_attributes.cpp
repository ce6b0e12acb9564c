// FileAttributes.dll: the optional library that TolvaWriter asks for file lengths when it
// finds it beside the host's executable. It reads the length from the file's attributes,
// without opening the file, so it also answers for a file that another process holds
// open exclusively.
#include <windows.h>

// The low 32 bits of the file's length, or -1 when the file has no attributes to read.
extern "C" int WINAPI GetFileLen(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return -1;
    return static_cast<int>(data.nFileSizeLow);
}
