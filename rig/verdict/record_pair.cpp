#include "record_pair.h"

namespace {

std::string Differ(const std::string& field, const std::string& wine, const std::string& native)
{
    return wine == native ? "" : field + ": Wine " + wine + ", native " + native;
}

std::string Step(const JobRecord& r) { return r.failedStep ? std::to_string(*r.failedStep) : "none"; }

std::string Command(const JobRecord& r) { return r.failedCommand ? std::to_string(*r.failedCommand) : "none"; }

std::string Sense(const JobRecord& r)
{
    return std::to_string(r.scsiStatus) + " " + std::to_string(r.senseKey) + "/" + std::to_string(r.asc) + "/" +
           std::to_string(r.ascq);
}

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

std::string RecordDifference(const JobRecord& wine, const JobRecord& native, bool deviceGone)
{
    std::string d = Differ("job", wine.job, native.job);
    if (d.empty())
        d = Differ("outcome", wine.outcome, native.outcome);
    if (d.empty())
        d = Differ("failed step", Step(wine), Step(native));
    if (deviceGone)
        return d;
    for (const std::string& next : {Differ("reason", wine.reason, native.reason),
                                    Differ("error code", std::to_string(wine.errorCode), std::to_string(native.errorCode)),
                                    Differ("SCSI status and sense", Sense(wine), Sense(native)),
                                    Differ("failure kind", wine.failureKind, native.failureKind),
                                    Differ("failed command", Command(wine), Command(native)),
                                    Differ("bytes moved", std::to_string(wine.bytesMoved), std::to_string(native.bytesMoved)),
                                    Differ("bytes done", Bytes(wine), Bytes(native))}) {
        if (d.empty())
            d = next;
    }
    return d;
}

std::string RecordsDifference(const std::vector<JobRecord>& wine, const std::vector<JobRecord>& native,
                              bool deviceGone)
{
    if (wine.size() != native.size())
        return std::to_string(wine.size()) + " records on the Wine path, " + std::to_string(native.size()) +
               " with the native tool";
    for (size_t i = 0; i < wine.size(); ++i) {
        const std::string d = RecordDifference(wine[i], native[i], deviceGone);
        if (!d.empty())
            return "record " + std::to_string(i + 1) + ": " + d;
    }
    return "";
}
