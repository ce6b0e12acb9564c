// Numbers on the command line: decimal or 0x-prefixed hexadecimal, unsigned 32-bit.
#pragma once
#include <cstdint>
#include <string>

// Parses the whole of `text`; false for an empty text, a stray character or a value
// above 0xFFFFFFFF (no wrap-around: 4294967296 is refused, not read as 0).
bool ParseNumber(const std::string& text, uint32_t& value);

// Sectors of 512 bytes that hold `bytes`, rounded up.
uint32_t SectorsFor(uint64_t bytes);
