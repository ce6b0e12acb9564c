// The record a production line keeps: one JSON line per job and device, appended to the
// file that --json names. Fields: time (UTC), tool and dll (versions), drive, job (its
// command word) and index (1 for the run's first job), outcome ("succeeded", "failed",
// "cancelled"), reason (the failure text as the tool read it, "" on success),
// final_text, the job report's failed_step, failed_file, error_code, scsi_status,
// sense_key, asc, ascq, first_difference (null when none), bytes_done and bytes_total
// (per step), bytes, seconds, mib_per_s (null for a job that did not succeed), and
// images: per file its path, role ("written", "compared", "read"), bytes and sha256.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "job_plan.h"
#include "job_runner.h"

struct RecordContext {
    std::string toolVersion;
    std::string dllVersion;
    char drive = 0;  // 0: the DLL chose
    // Files read from a worker's copies, recorded under the user's names: (copy, original).
    std::vector<std::pair<std::string, std::string>> copies;
};

std::string JobRecordLine(const RecordContext& context, size_t index, const JobPlan& plan, const JobOutcome& outcome);

// The --json file can take lines (it is created when missing): empty, else one line for
// the user.
std::string CheckRecordFile(const std::string& path);
// Appends `line` and a line feed in one write, under a lock of the file, so that the
// workers of a several-device run do not mix their lines; empty, else the reason.
std::string AppendRecord(const std::string& path, const std::string& line);
