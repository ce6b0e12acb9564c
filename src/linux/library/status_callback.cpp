#include "linux/library/status_callback.h"

#include <cstring>

namespace linuxside {

namespace {

bool ContinuesCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string StatusText(const char* text)
{
    if (!text)
        return "";
    size_t length = ::strnlen(text, STATUS_TEXT_LIMIT + 1);
    if (length > STATUS_TEXT_LIMIT) {
        length = STATUS_TEXT_LIMIT;
        // The byte behind the cut continues a character: that character is left out whole.
        while (length > 0 && ContinuesCharacter(text[length]))
            --length;
    }
    return std::string(text, length);
}

void StatusCallback::Tell(const char* text, int code) const
{
    if (!function)
        return;
    const std::string cut = StatusText(text);
    function(context, cut.c_str(), code);
}

}  // namespace linuxside
