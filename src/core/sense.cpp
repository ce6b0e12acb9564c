#include "core/sense.h"

namespace core {

namespace {

// The response code in byte 0 tells the format. Fixed format (70h, 71h) holds the key in
// byte 2 and the codes in bytes 12 and 13; descriptor format (72h, 73h) holds them in
// bytes 1 to 3.
constexpr uint8_t RESPONSE_MASK = 0x7F;
constexpr uint8_t FIXED_CURRENT = 0x70;
constexpr uint8_t FIXED_DEFERRED = 0x71;
constexpr uint8_t DESCRIPTOR_CURRENT = 0x72;
constexpr uint8_t DESCRIPTOR_DEFERRED = 0x73;
constexpr uint8_t KEY_MASK = 0x0F;

uint8_t ByteAt(const uint8_t* sense, uint32_t length, uint32_t index) { return index < length ? sense[index] : 0; }

}  // namespace

SenseValues NormalizeSense(const uint8_t* sense, uint32_t length)
{
    if (!sense)
        return {};
    const uint8_t format = ByteAt(sense, length, 0) & RESPONSE_MASK;
    if (format == FIXED_CURRENT || format == FIXED_DEFERRED)
        return {true, static_cast<uint8_t>(ByteAt(sense, length, 2) & KEY_MASK), ByteAt(sense, length, 12),
                ByteAt(sense, length, 13)};
    if (format == DESCRIPTOR_CURRENT || format == DESCRIPTOR_DEFERRED)
        return {true, static_cast<uint8_t>(ByteAt(sense, length, 1) & KEY_MASK), ByteAt(sense, length, 2),
                ByteAt(sense, length, 3)};
    return {};
}

}  // namespace core
