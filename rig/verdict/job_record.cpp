/*
 * Parses JSON lines into JobRecord values and checks a record against one wanted name and value.
 * Reading is lenient: ReadRecords skips lines that are not JSON objects, and ParseRecord falls
 * back to defaults for fields it cannot use. CheckReason compares values as text, so an empty
 * result means agreement and any other is a message.
 */
#include "job_record.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

template <typename T>
T Number(const json& line, const char* name, T fallback)
{
    const auto it = line.find(name);
    // A negative number, a fraction or a string gets the fallback instead of a conversion.
    return it != line.end() && it->is_number_unsigned() ? it->get<T>() : fallback;
}

std::string Text(const json& line, const char* name)
{
    const auto it = line.find(name);
    return it != line.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string Hex(unsigned v)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x", v);
    return text;
}

// Key 5, ASC 0x24 and ASCQ 0 give 05/24/00, so a wanted value needs two lower-case digits in each
// part.
std::string Sense(const JobRecord& r) { return Hex(r.senseKey) + "/" + Hex(r.asc) + "/" + Hex(r.ascq); }

std::string Unspaced(std::string text)
{
    for (char& c : text) {
        if (c == ' ')
            c = '_';
    }
    return text;
}

std::string Mismatch(const std::string& name, const std::string& want, const std::string& got)
{
    return want == got ? "" : name + " " + got + ", not " + want;
}

}  // namespace

std::optional<JobRecord> ParseRecord(const std::string& line)
{
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // ends as nullopt.
    const json parsed = json::parse(line, nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    JobRecord r;
    r.job = Text(parsed, "job");
    r.outcome = Text(parsed, "outcome");
    r.reason = Text(parsed, "reason");
    // Signed numbers are taken too, so a negative step can get in; CheckReason tests for that
    // before it uses the step as an index.
    if (const auto step = parsed.find("failed_step"); step != parsed.end() && step->is_number_integer())
        r.failedStep = step->get<int>();
    r.errorCode = Number<uint32_t>(parsed, "error_code", 0);
    r.scsiStatus = Number<unsigned>(parsed, "scsi_status", 0);
    r.senseKey = Number<unsigned>(parsed, "sense_key", 0);
    r.asc = Number<unsigned>(parsed, "asc", 0);
    r.ascq = Number<unsigned>(parsed, "ascq", 0);
    if (const auto done = parsed.find("bytes_done"); done != parsed.end() && done->is_array()) {
        // An entry of another type still takes its place as 0: bytesDone is indexed by step
        // number, and a skipped entry would shift the later ones.
        for (const json& n : *done)
            r.bytesDone.push_back(n.is_number_unsigned() ? n.get<uint64_t>() : 0);
    }
    return r;
}

std::vector<JobRecord> ReadRecords(const std::string& path)
{
    std::ifstream file(path);
    std::vector<JobRecord> records;
    for (std::string line; std::getline(file, line);) {
        if (std::optional<JobRecord> r = ParseRecord(line))
            records.push_back(std::move(*r));
    }
    return records;
}

std::string CheckReason(const JobRecord& r, const std::string& name, const std::string& value)
{
    if (name == "outcome")
        return Mismatch("outcome", value, r.outcome);
    if (name == "step")
        return Mismatch("failed step", value, r.failedStep ? std::to_string(*r.failedStep) : "none");
    if (name == "done") {
        if (!r.failedStep || *r.failedStep < 0 || static_cast<size_t>(*r.failedStep) >= r.bytesDone.size())
            return "no failed step's bytes done, not " + value;
        return Mismatch("bytes done of the failed step", value, std::to_string(r.bytesDone[*r.failedStep]));
    }
    if (name == "error")
        return Mismatch("error code", value, std::to_string(r.errorCode));
    if (name == "status")
        return Mismatch("SCSI status", value, std::to_string(r.scsiStatus));
    if (name == "sense")
        return Mismatch("sense", value, Sense(r));
    // Only the start of the reason has to match. A table row is split at spaces, so its value has
    // underscores instead: write_failed matches "write failed at block 3".
    if (name == "text")
        return r.reason.find(value) == 0 || Unspaced(r.reason).find(value) == 0
                   ? ""
                   : "reason \"" + r.reason + "\", not " + value;
    return "no such reason field: " + name;
}
