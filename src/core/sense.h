// Sense data, fixed or descriptor format, turned into the three values a failure keeps.
#pragma once
#include <cstdint>

namespace core {

struct SenseValues {
    bool valid = false;  // false: the bytes are no sense data of either format
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
};

// The key, additional sense code and qualifier of `length` bytes of sense data (bytes the
// device did not send read as 0); not valid for a response code of neither format.
SenseValues NormalizeSense(const uint8_t* sense, uint32_t length);

}  // namespace core
