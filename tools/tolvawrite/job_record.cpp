#include "job_record.h"

#include <windows.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "framework/handle.h"
#include "sha256_file.h"

namespace {

using nlohmann::json;

constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace

std::string UtcNow()
{
    SYSTEMTIME t;
    GetSystemTime(&t);
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond, t.wMilliseconds);
    return text;
}

std::string NewRunId()
{
    SYSTEMTIME t;
    GetSystemTime(&t);
    char text[48];
    snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u-%lX", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond, GetCurrentProcessId());
    return text;
}

namespace {

const char* Role(const JobPlan& plan, const PlannedFile& file)
{
    switch (plan.kind) {
    case JobKind::Verify: return "compared";
    case JobKind::Upload: return "read";
    case JobKind::LoadUpload: return file.step >= 2 ? "read" : "written";
    default: return "written";
    }
}

json FileBytes(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return nullptr;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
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
    line["drive"] = context.drive ? std::string(1, context.drive) + ":" : "";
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
json FailureKindName(BYTE kind)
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

std::string CheckRecordFile(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "--json: cannot write to " + path + " (error " + std::to_string(GetLastError()) + ")";
    const CHandle opened(file);
    return "";
}

std::string AppendRecord(const std::string& path, const std::string& line)
{
    // Appending access makes every write land at the end; read access is what the lock
    // asks for.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "cannot open " + path + " (error " + std::to_string(GetLastError()) + ")";
    CHandle owned(file);
    OVERLAPPED whole = {};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return "cannot lock " + path + " (error " + std::to_string(GetLastError()) + ")";
    const std::string text = line + "\n";
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    const DWORD error = GetLastError();
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    if (!ok || written != text.size())
        return "cannot write to " + path + " (error " + std::to_string(error) + ")";
    return "";
}
