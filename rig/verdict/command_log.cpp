/*
 * Turns the text of command logs into LoggedCommand values and finds where two logs part.
 * ReadCommandLog passes each line to ParseLogLine and gives up at the first that does not parse,
 * so a caller gets a whole log or nothing. FirstDifference walks two logs in step and lets
 * Describe word the first place where they differ.
 */
#include "command_log.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

bool FromHex(const std::string& hex, std::vector<uint8_t>& out)
{
    if (hex.size() % 2 != 0)
        return false;
    out.clear();
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        // std::stoul alone would also take a sign or a space, so that "+5" would pass as 5; both
        // characters have to be hex digits first.
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
            return false;
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return true;
}

std::string Hex(uint8_t v)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02x", v);
    return text;
}

bool SameCommand(const LoggedCommand& a, const LoggedCommand& b)
{
    return a.cdb == b.cdb && a.in == b.in && a.length == b.length && a.data == b.data;
}

}  // namespace

std::optional<LoggedCommand> ParseLogLine(const std::string& line)
{
    std::istringstream in(line);
    std::string cdb, direction, data;
    // Signed and 64 bits wide, so that -1 and 4294967296 are seen and turned down; a uint32_t
    // could hold neither.
    long long length = -1;
    if (!(in >> cdb >> direction >> length) || length < 0 || length > 0xFFFFFFFFll)
        return std::nullopt;
    in >> data;  // empty for a refused command
    std::vector<uint8_t> bytes;
    // Exactly 20 digits make 10 bytes, which keeps the copy below inside the CDB array.
    if (cdb.size() != 20 || !FromHex(cdb, bytes) || (direction != "in" && direction != "out"))
        return std::nullopt;
    LoggedCommand command;
    std::copy(bytes.begin(), bytes.end(), command.cdb.begin());
    command.in = direction == "in";
    command.length = static_cast<uint32_t>(length);
    // Fewer bytes than the length are accepted, more are not: length 8 takes at most 16 hex
    // digits.
    if (!FromHex(data, command.data) || command.data.size() > command.length)
        return std::nullopt;
    return command;
}

std::optional<CommandLog> ReadCommandLog(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    CommandLog log;
    for (std::string line; std::getline(file, line);) {
        std::optional<LoggedCommand> command = ParseLogLine(line);
        if (!command)
            return std::nullopt;
        log.push_back(std::move(*command));
    }
    return log;
}

std::string Describe(const LoggedCommand& command)
{
    std::string text;
    for (size_t i = 0; i < 6; ++i) {
        if (i)
            text += ' ';
        text += Hex(command.cdb[i]);
    }
    text += command.in ? " in " : " out ";
    text += std::to_string(command.length);
    if (command.data.empty())
        text += " (refused)";
    return text;
}

std::string FirstDifference(const CommandLog& a, const CommandLog& b, const std::string& aName,
                            const std::string& bName)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (!SameCommand(a[i], b[i])) {
            // With equal headers both descriptions can read the same, so the message has to say
            // that the data made the difference.
            const bool sameHeader = a[i].cdb == b[i].cdb && a[i].in == b[i].in && a[i].length == b[i].length;
            return "command " + std::to_string(i + 1) + ": " + aName + " " + Describe(a[i]) + ", " + bName + " " +
                   Describe(b[i]) + (sameHeader ? " (their data differ)" : "");
        }
    }
    if (a.size() == b.size())
        return "";
    // One log is the start of the other here: with 3 and 5 commands, common is 3, and the message
    // shows command 4, index 3 of the longer log.
    const bool aLonger = a.size() > b.size();
    return "command " + std::to_string(common + 1) + ": " + (aLonger ? aName : bName) + " goes on with " +
           Describe(aLonger ? a[common] : b[common]) + ", " + (aLonger ? bName : aName) + " has ended (" +
           std::to_string(a.size()) + " and " + std::to_string(b.size()) + " commands)";
}
