#include "command_line.h"

std::string TakeDriveValue(const std::string& value, RunOptions& options)
{
    const bool form = (value.size() == 1 || (value.size() == 2 && value[1] == ':'));
    const char letter = form ? static_cast<char>(value[0] & ~0x20) : 0;
    if (letter < 'C' || letter > 'Z')
        return "--drive takes a drive letter C: to Z:, not " + value;
    options.drive = letter;
    return "";
}
