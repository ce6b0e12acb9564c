#include "linux/sysfs_text.h"

#include <fstream>

namespace linuxside {

namespace {

// Attributes are short; a longer file is read no further.
constexpr std::streamsize LONGEST_ATTRIBUTE = 4096;

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> ReadAttribute(const std::filesystem::path& path)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    std::string line(LONGEST_ATTRIBUTE, '\0');
    file.getline(line.data(), LONGEST_ATTRIBUTE);
    if (file.bad())
        return std::nullopt;
    line.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    while (!line.empty() && line.back() == '\0')
        line.pop_back();
    return Trimmed(line);
}

std::filesystem::path Resolved(const std::filesystem::path& link)
{
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(link, error);
    return error ? std::filesystem::path() : target;
}

}  // namespace linuxside
