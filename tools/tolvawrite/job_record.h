// The record a production line keeps: one JSON line per job and device, appended to the
// file that --json names. Fields: time (UTC, when the job ended), started (UTC), run_id
// (one per run of the tool; a several-device run's workers share their parent's),
// station, operator and batch (only when given), tool and dll (versions), drive,
// usb_serial and usb_port (null when the system does not report them), log_file (with
// --log-dir), job (its command word) and index (1 for the run's first job), outcome
// ("succeeded", "failed", "cancelled", "skipped"), reason (the failure text as the tool
// read it, "" on success), final_text, the job report's failed_step, failed_file,
// error_code, scsi_status, sense_key, asc, ascq, first_difference (null when none),
// bytes_done and bytes_total (per step), bytes, seconds, mib_per_s (null for a job that
// did not succeed), and images: per file its path, role ("written", "compared", "read"),
// bytes (what the job moved of it), file_bytes and sha256 (both of the whole file as it
// is when the record is made).
//
// A device that is passed over (busy, refusing the probe) or whose run cannot start gets
// one line of its own: job and index null, outcome "busy", "refused" or "failed".
#pragma once
#include <string>

#include "device_identity.h"
#include "job_plan.h"
#include "job_runner.h"
#include "record_file.h"

struct RecordContext {
    std::string toolVersion;
    std::string dllVersion;
    std::string runId;
    std::string station, operatorName, batch;  // empty: not given
    std::string drive;  // as the system names it: "E:", "/dev/sdb"; empty: none
    DeviceIdentity identity;
    std::string logFile;  // empty: none
};

std::string JobRecordLine(const RecordContext& context, size_t index, const JobPlan& plan, const JobOutcome& outcome);
// The line of a device that no job ran on: `outcome` and why.
std::string DeviceRecordLine(const RecordContext& context, const std::string& outcome, const std::string& reason);

// "2027-01-02T12:19:33.250Z": now, in UTC.
std::string UtcNow();
// An id for this run of the tool: its start time and process id ("20270102-121933-4F2").
std::string NewRunId();
