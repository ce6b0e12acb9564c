// Reading sysfs attributes: small text files of one line.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace linuxside {

// The file's first line without the blanks at its ends; nothing when it cannot be read.
std::optional<std::string> ReadAttribute(const std::filesystem::path& path);

// The folder a sysfs link leads to, its links resolved; empty when it leads nowhere.
std::filesystem::path Resolved(const std::filesystem::path& link);

}  // namespace linuxside
