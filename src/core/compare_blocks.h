// Comparing what was read back with what was meant to be there.
#pragma once
#include <cstdint>
#include <cstring>

namespace core {

// The offset of the first byte where `a` and `b` differ within `length` bytes; `length`
// when all are equal.
inline uint32_t FirstDifference(const uint8_t* a, const uint8_t* b, uint32_t length)
{
    if (std::memcmp(a, b, length) == 0)
        return length;
    uint32_t offset = 0;
    while (a[offset] == b[offset])
        ++offset;
    return offset;
}

}  // namespace core
