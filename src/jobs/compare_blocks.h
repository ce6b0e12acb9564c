// Comparing what was read back with what was meant to be there.
#pragma once
#include <windows.h>

#include <cstring>

// The offset of the first byte where `a` and `b` differ within `length` bytes; `length`
// when all are equal.
inline DWORD FirstDifference(const BYTE* a, const BYTE* b, DWORD length)
{
    if (std::memcmp(a, b, length) == 0)
        return length;
    DWORD offset = 0;
    while (a[offset] == b[offset])
        ++offset;
    return offset;
}
