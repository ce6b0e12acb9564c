// The host tool's --json records, read for the fields the verdict asserts. The tool
// adds fields as it grows: any other field is passed over, and a field missing or of
// another type reads as not given.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct JobRecord {
    std::string job;
    std::string outcome;
    std::string reason;
    std::optional<int> failedStep;
    uint32_t errorCode = 0;
    unsigned scsiStatus = 0, senseKey = 0, asc = 0, ascq = 0;
    std::vector<uint64_t> bytesDone;
};

std::optional<JobRecord> ParseRecord(const std::string& line);
// Every record of a file, in order; empty when it cannot be read.
std::vector<JobRecord> ReadRecords(const std::string& path);

// Empty when `record` carries what the fault table's REASON (NAME=VALUE, fault_table.h)
// asks for, else what it carries instead.
std::string CheckReason(const JobRecord& record, const std::string& name, const std::string& value);
