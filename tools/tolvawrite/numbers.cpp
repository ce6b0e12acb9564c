/*
 * Turns command-line text into 32-bit numbers digit by digit, and byte counts into sectors.
 */
#include "numbers.h"

namespace {

int DigitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    // A letter in a decimal number fails here: 'a' gives 10, which is not below base 10.
    return v < base ? v : -1;
}

}  // namespace

bool ParseNumber(const std::string& text, uint32_t& value)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const int base = hex ? 16 : 10;
    const size_t start = hex ? 2 : 0;
    if (text.size() == start)
        return false;
    uint64_t v = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const int d = DigitValue(text[i], base);
        if (d < 0)
            return false;
        v = v * base + d;
        // Checked at each digit, so v stays far below the 64-bit limit; `value` is written only on
        // success.
        if (v > UINT32_MAX)
            return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// 512 bytes give 1 sector, 513 give 2, and 0 gives 0.
uint32_t SectorsFor(uint64_t bytes) { return static_cast<uint32_t>((bytes + 511) / 512); }
