/*
 * Splits a file's text into lines and parses each one as JSON; a blank or malformed line makes
 * parse throw.
 */
#include "tool_records.h"

#include "harness/temp_dir.h"
#include "tool_process.h"

std::vector<nlohmann::json> Records(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::vector<nlohmann::json> lines;
    for (const std::string& line : SplitLines(std::string(bytes.begin(), bytes.end()), false))
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}
