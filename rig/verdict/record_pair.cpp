/*
 * Turns the fields of two job records into text and reports the first disagreement, or an empty
 * string when there is none. The plural comparison checks the record counts, then hands the
 * records over pair by pair. The single one goes through a fixed list of checks, and the caller's
 * set of names decides which of them count. Nothing is kept between calls.
 */
#include "record_pair.h"

namespace {

std::string Differ(const std::string& field, const std::string& wine, const std::string& native)
{
    return wine == native ? "" : field + ": Wine " + wine + ", native " + native;
}

std::string Step(const JobRecord& r) { return r.failedStep ? std::to_string(*r.failedStep) : "none"; }

std::string Command(const JobRecord& r) { return r.failedCommand ? std::to_string(*r.failedCommand) : "none"; }

// Decimal, so sense key 5 with additional code 0x24 and qualifier 0 reads "5/36/0".
std::string Sense(const JobRecord& r)
{
    return std::to_string(r.senseKey) + "/" + std::to_string(r.asc) + "/" + std::to_string(r.ascq);
}

// An empty list gives "" and a list holding a single zero gives "0", so the two count as
// different.
std::string Bytes(const JobRecord& r)
{
    std::string text;
    for (uint64_t b : r.bytesDone) {
        if (!text.empty())
            text += ',';
        text += std::to_string(b);
    }
    return text;
}

}  // namespace

const std::set<std::string>& AllRecordFields()
{
    static const std::set<std::string> all = {"outcome", "step", "done",    "error", "status", "sense",
                                              "kind",    "command", "moved", "text"};
    return all;
}

std::string RecordDifference(const JobRecord& wine, const JobRecord& native, const std::set<std::string>& fields)
{
    // Compared whatever `fields` holds. Past this point both job names are equal, so testing one
    // record for an empty name is enough below.
    if (std::string d = Differ("job", wine.job, native.job); !d.empty())
        return d;
    const bool device = wine.job.empty();
    // The order here decides which difference is reported when several fields differ. A name in
    // `fields` that has no entry here is silently ignored, so a new field needs one here and one
    // in AllRecordFields.
    const std::pair<const char*, std::string> checks[] = {
        {"outcome", Differ("outcome", wine.outcome, native.outcome)},
        {"step", Differ("failed step", Step(wine), Step(native))},
        {"text", Differ("reason", wine.reason, native.reason)},
        {"error", Differ("error code", std::to_string(wine.errorCode), std::to_string(native.errorCode))},
        {"status", Differ("SCSI status", std::to_string(wine.scsiStatus), std::to_string(native.scsiStatus))},
        {"sense", Differ("sense", Sense(wine), Sense(native))},
        {"kind", Differ("failure kind", wine.failureKind, native.failureKind)},
        {"command", Differ("failed command", Command(wine), Command(native))},
        {"moved", Differ("bytes moved", std::to_string(wine.bytesMoved), std::to_string(native.bytesMoved))},
        {"done", Differ("bytes done", Bytes(wine), Bytes(native))},
    };
    for (const auto& [field, difference] : checks) {
        if (device && std::string(field) != "outcome")
            continue;
        // Even the outcome counts only if the caller asked for it.
        if (fields.count(field) && !difference.empty())
            return difference;
    }
    return "";
}

std::string RecordsDifference(const std::vector<JobRecord>& wine, const std::vector<JobRecord>& native,
                              const std::set<std::string>& fields)
{
    // Unequal counts end the comparison here, which also keeps native[i] in range below.
    if (wine.size() != native.size())
        return std::to_string(wine.size()) + " records on the Wine path, " + std::to_string(native.size()) +
               " with the native tool";
    for (size_t i = 0; i < wine.size(); ++i) {
        const std::string d = RecordDifference(wine[i], native[i], fields);
        if (!d.empty())
            return "record " + std::to_string(i + 1) + ": " + d;
    }
    return "";
}
