// The command logs the tier compares: one vendor command a line, as the Tolva model
// writes them (companions/virtual_device/command_log.h): the 10 CDB bytes in hex, the
// direction, the length asked for, and the data phase in hex (empty for a command the
// device refused).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct LoggedCommand {
    std::array<uint8_t, 10> cdb{};
    bool in = true;
    uint32_t length = 0;
    std::vector<uint8_t> data;
};

using CommandLog = std::vector<LoggedCommand>;

// One line; nothing for a line that is not one.
std::optional<LoggedCommand> ParseLogLine(const std::string& line);
// A whole file; nothing when it cannot be read or holds a line that is not a command.
std::optional<CommandLog> ReadCommandLog(const std::string& path);

// "06 55 00 08 00 00 in 8" and so on: the CDB's six bytes that carry anything, the
// direction and the length, for the verdict's messages.
std::string Describe(const LoggedCommand& command);

// Where two logs part: empty when they are equal, else the first command that differs
// (counted from 1) and both sides of it.
std::string FirstDifference(const CommandLog& a, const CommandLog& b, const std::string& aName,
                            const std::string& bName);
