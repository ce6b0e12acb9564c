#include "job_record.h"

#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host_system.h"
#include "sha256_file.h"
#include "writer_api.h"

namespace {

using nlohmann::json;

constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace

namespace {

struct UtcClock {
    int year, month, day, hour, minute, second, millisecond;
};

UtcClock UtcNowParts()
{
    using namespace std::chrono;
    const auto now = floor<milliseconds>(system_clock::now());
    const auto today = floor<days>(now);
    const year_month_day date{today};
    const hh_mm_ss<milliseconds> time{now - today};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
            static_cast<int>(time.subseconds().count())};
}

}  // namespace

std::string UtcNow()
{
    const UtcClock t = UtcNowParts();
    char text[40];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year, t.month, t.day, t.hour, t.minute,
             t.second, t.millisecond);
    return text;
}

std::string NewRunId()
{
    const UtcClock t = UtcNowParts();
    char text[64];
    snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%lX", t.year, t.month, t.day, t.hour, t.minute, t.second,
             ProcessId());
    return text;
}

namespace {

const char* Role(const JobPlan& plan, const PlannedFile& file)
{
    switch (plan.kind) {
    case JobKind::Verify: return "compared";
    case JobKind::Upload: return "read";
    // Steps 0 and 1 send the boot loader and writer file; steps 2 and 3 read images back.
    case JobKind::LoadUpload: return file.step >= 2 ? "read" : "written";
    default: return "written";
    }
}

json FileBytes(const std::string& path)
{
    const PathFacts facts = LookAt(path);
    return facts.exists && !facts.folder ? json(facts.bytes) : json(nullptr);
}

json Images(const JobPlan& plan, const JobOutcome& outcome)
{
    json images = json::array();
    for (const PlannedFile& f : plan.files) {
        const bool known = outcome.hasReport && f.step >= 0 && f.step < TOLVA_REPORT_FILES;
        const std::string digest = Sha256OfFile(f.path);
        images.push_back({{"path", f.path},
                          {"role", Role(plan, f)},
                          {"bytes", known ? outcome.report.bytesDone[f.step] : 0},
                          {"file_bytes", FileBytes(f.path)},
                          {"sha256", digest.empty() ? json(nullptr) : json(digest)}});
    }
    return images;
}

json TextOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

// What every line carries: when, which run, who and where, which device.
json RunFields(const RecordContext& context, const std::string& time)
{
    json line;
    line["time"] = time;
    line["run_id"] = context.runId;
    if (!context.station.empty())
        line["station"] = context.station;
    if (!context.operatorName.empty())
        line["operator"] = context.operatorName;
    if (!context.batch.empty())
        line["batch"] = context.batch;
    line["tool"] = context.toolVersion;
    line["dll"] = context.dllVersion;
    line["drive"] = context.drive;
    line["usb_serial"] = TextOrNull(context.identity.usbSerial);
    line["usb_port"] = TextOrNull(context.identity.usbPort);
    if (!context.logFile.empty())
        line["log_file"] = context.logFile;
    return line;
}

// Texts from the DLL or the system may hold bytes that are not UTF-8: they are
// replaced, not allowed to stop the record.
std::string Dump(const json& line) { return line.dump(-1, ' ', false, json::error_handler_t::replace); }

// How the failed device command failed, as a record names it; null when none did.
json FailureKindName(uint8_t kind)
{
    switch (kind) {
    case TOLVA_FAILURE_REQUEST: return "request";
    case TOLVA_FAILURE_STATUS: return "status";
    case TOLVA_FAILURE_SHORT: return "short";
    case TOLVA_FAILURE_ANSWER: return "answer";
    default: return nullptr;
    }
}

void ReportFields(json& line, const JobOutcome& outcome)
{
    const TOLVA_JOB_REPORT& r = outcome.report;
    const bool has = outcome.hasReport;
    line["final_text"] = has ? std::string(r.finalText, strnlen(r.finalText, sizeof r.finalText)) : "";
    line["failed_step"] = has && r.failedStep != TOLVA_NO_STEP ? json(r.failedStep) : json(nullptr);
    line["failed_file"] = has ? std::string(r.failedFile, strnlen(r.failedFile, sizeof r.failedFile)) : "";
    line["error_code"] = has ? r.errorCode : 0;
    line["scsi_status"] = has ? r.scsiStatus : 0;
    line["sense_key"] = has ? r.senseKey : 0;
    line["asc"] = has ? r.asc : 0;
    line["ascq"] = has ? r.ascq : 0;
    line["failed_command"] = has && r.failedCommand != 0 ? json(r.failedCommand) : json(nullptr);
    line["failure_kind"] = FailureKindName(has ? r.failureKind : TOLVA_FAILURE_NONE);
    line["bytes_expected"] = has ? r.bytesExpected : 0;
    line["bytes_moved"] = has ? r.bytesMoved : 0;
    line["first_difference"] = has && r.firstDifference != TOLVA_NO_OFFSET ? json(r.firstDifference) : json(nullptr);
    json done = json::array(), total = json::array();
    for (int i = 0; i < TOLVA_REPORT_FILES; ++i) {
        done.push_back(has ? r.bytesDone[i] : 0);
        total.push_back(has ? r.bytesTotal[i] : 0);
    }
    line["bytes_done"] = done;
    line["bytes_total"] = total;
}

}  // namespace

std::string JobRecordLine(const RecordContext& context, size_t index, const JobPlan& plan, const JobOutcome& outcome)
{
    json line = RunFields(context, outcome.ended.empty() ? UtcNow() : outcome.ended);
    line["started"] = TextOrNull(outcome.started);
    line["job"] = CommandName(plan.kind);
    line["index"] = index + 1;
    line["outcome"] = outcome.state;
    line["reason"] = outcome.reason;
    ReportFields(line, outcome);
    line["bytes"] = outcome.bytes;
    line["seconds"] = outcome.seconds;
    line["mib_per_s"] = outcome.succeeded() && outcome.seconds > 0
                            ? json(static_cast<double>(outcome.bytes) / kMiB / outcome.seconds)
                            : json(nullptr);
    line["images"] = Images(plan, outcome);
    return Dump(line);
}

std::string DeviceRecordLine(const RecordContext& context, const std::string& outcome, const std::string& reason)
{
    json line = RunFields(context, UtcNow());
    line["job"] = nullptr;
    line["index"] = nullptr;
    line["outcome"] = outcome;
    line["reason"] = reason;
    return Dump(line);
}
