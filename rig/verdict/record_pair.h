// The Wine path's record of a job beside the native tool's record of the same job: the
// two must tell the same outcome and the same reason. A device that left the bus at its
// fault is told apart only by its outcome and failed step: which later command fails,
// and how, depends on when each kernel path gives up on the disk.
#pragma once
#include <string>
#include <vector>

#include "job_record.h"

// Empty when they agree, else the first field that differs, with both values.
std::string RecordDifference(const JobRecord& wine, const JobRecord& native, bool deviceGone);

// The same over every record of a job, in order (their counts first).
std::string RecordsDifference(const std::vector<JobRecord>& wine, const std::vector<JobRecord>& native,
                              bool deviceGone);
