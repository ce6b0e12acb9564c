#include "linux/system_uses.h"

#include <sstream>

namespace linuxside {

namespace {

// mountinfo writes a blank, tab, newline and backslash in a path as \ooo.
std::string Unescaped(const std::string& field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size();
        if (octal) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                text += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;)
        fields.push_back(word);
    return fields;
}

bool ParseDeviceNumber(const std::string& text, Mount* mount)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size() ||
        text.find_first_not_of("0123456789:") != std::string::npos)
        return false;
    mount->major = static_cast<unsigned>(std::stoul(text.substr(0, colon)));
    mount->minor = static_cast<unsigned>(std::stoul(text.substr(colon + 1)));
    return true;
}

}  // namespace

std::vector<Mount> ParseMountInfo(const std::string& text)
{
    // id parent major:minor root point options [optional fields...] - type source super
    constexpr size_t NUMBER_FIELD = 2;
    constexpr size_t POINT_FIELD = 4;
    std::vector<Mount> mounts;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = Fields(line);
        Mount mount;
        if (fields.size() <= POINT_FIELD || !ParseDeviceNumber(fields[NUMBER_FIELD], &mount))
            continue;
        mount.point = Unescaped(fields[POINT_FIELD]);
        for (size_t i = POINT_FIELD + 1; i + 2 < fields.size(); ++i) {
            if (fields[i] == "-") {
                mount.source = Unescaped(fields[i + 2]);
                break;
            }
        }
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<std::string> ParseSwaps(const std::string& text)
{
    std::vector<std::string> areas;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // Filename Type Size Used Priority
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = Fields(line);
        if (!fields.empty())
            areas.push_back(Unescaped(fields[0]));
    }
    return areas;
}

bool IsSystemMountPoint(const std::string& point)
{
    return point == "/" || point == "/usr" || point == "/boot" || point.rfind("/boot/", 0) == 0;
}

}  // namespace linuxside
