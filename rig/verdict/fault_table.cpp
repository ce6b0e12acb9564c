/*
 * Reads the table of faults into rows and works out what a row asks of one path's record.
 * ReadFaultTable hands each line that is neither blank nor a comment to ParseFaultRow, which reads
 * five fixed fields and then the reasons. Native reasons stay apart in the row until ReasonFor
 * lays them over the common ones.
 */
#include "fault_table.h"

#include <fstream>
#include <sstream>

namespace {

const char* const REASON_FIELDS[] = {"outcome", "step",  "done", "error", "status", "sense",
                                     "kind",    "command", "moved", "text"};

bool KnownField(const std::string& name)
{
    for (const char* field : REASON_FIELDS) {
        if (name == field)
            return true;
    }
    return false;
}

}  // namespace

std::optional<FaultRow> ParseFaultRow(const std::string& line, std::string& error)
{
    std::istringstream in(line);
    FaultRow row;
    std::string at, log;
    if (!(in >> row.kind >> at >> row.job >> row.stream >> log)) {
        error = "a row needs KIND AT JOB STREAM LOG: " + line;
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long n = std::strtoul(at.c_str(), &end, 10);
    // The whole word has to be a number: "12x" stops at the x. A negative one wraps to a huge
    // value and fails the upper limit.
    if (*end != '\0' || n == 0 || n > 100000) {
        error = "AT is a command number from 1: " + line;
        return std::nullopt;
    }
    row.at = static_cast<unsigned>(n);
    if (log != "exact" && log != "gone") {
        error = "LOG is exact or gone: " + line;
        return std::nullopt;
    }
    row.gone = log == "gone";
    for (std::string pair; in >> pair;) {
        const bool native = pair.rfind("native:", 0) == 0;
        const std::string field = native ? pair.substr(7) : pair;
        const size_t equals = field.find('=');
        const std::string name = field.substr(0, equals);
        // The split is at the first equals sign, so a value may hold further ones; an empty value
        // or an unknown name fails the row.
        if (equals == std::string::npos || equals + 1 == field.size() || !KnownField(name)) {
            error = "a reason is NAME=VALUE with a known NAME: " + pair;
            return std::nullopt;
        }
        (native ? row.nativeReason : row.reason)[name] = field.substr(equals + 1);
    }
    return row;
}

std::map<std::string, std::string> ReasonFor(const FaultRow& row, bool native)
{
    std::map<std::string, std::string> reason = row.reason;
    if (!native)
        return reason;
    // With error=5 in the row, native:error=7 gives 7, and native:error=- leaves no error entry at
    // all.
    for (const auto& [name, value] : row.nativeReason) {
        if (value == "-")
            reason.erase(name);
        else
            reason[name] = value;
    }
    return reason;
}

std::vector<FaultRow> ReadFaultTable(const std::string& path, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return {};
    }
    std::vector<FaultRow> rows;
    for (std::string line; std::getline(file, line);) {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::optional<FaultRow> row = ParseFaultRow(line, error);
        // One wrong row drops those already read. A table without rows also gives an empty result
        // and leaves `error` alone, so `error` has to be empty before the call to tell the two
        // apart.
        if (!row)
            return {};
        rows.push_back(std::move(*row));
    }
    return rows;
}
