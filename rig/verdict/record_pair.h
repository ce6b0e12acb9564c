// The Wine path's record of a job beside the native tool's record of the same job: the
// two must tell the same outcome and the same reason, field by field as the fault table
// names them (outcome, step, done, error, status, sense, kind, command, moved, text), and
// the job. Only the fields asked for are compared: a fault whose paths tell it apart (a
// device gone, a host status Wine drops) leaves those fields to each path's own check.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "job_record.h"

// Every field: what two records of a job that must succeed, or of the same failure, share.
const std::set<std::string>& AllRecordFields();

// Empty when they agree on `fields`, else the first field that differs, with both values.
// A record of a device that no job ran on (passed over) names the device in its reason:
// its outcome alone is compared.
std::string RecordDifference(const JobRecord& wine, const JobRecord& native, const std::set<std::string>& fields);

// The same over every record of a job, in order (their counts first).
std::string RecordsDifference(const std::vector<JobRecord>& wine, const std::vector<JobRecord>& native,
                              const std::set<std::string>& fields);
