// The tier's faults as data (rig/faults.txt), one line each:
//   KIND AT JOB STREAM LOG REASON...
// KIND the gadget's fault; AT the vendor command it hits first, counted from 1 at the
// gadget (the host tool's look included); JOB the plain write it runs ("short" or
// "long"); STREAM where the guest runs it (the shell's business); LOG "exact" (the
// gadget's log equals the virtual device's with the same failure) or "gone" (the device
// left the bus at the fault: its log ends with the faulted command); REASON the fields
// the job's record must carry, as NAME=VALUE: outcome, step, done (the failed step's
// bytes done), error, status, sense (KEY/ASC/ASCQ in hex), kind (how the failed device
// command failed: request, status, short, answer), command (its byte 1, in hex), moved
// (the bytes it moved), text (the failure text, with '_' for each space). A NAME written
// native:NAME is what the native tool's record carries instead, where its path tells
// more than Wine's (the kernel's host status, which Wine drops); "-" for a field it does
// not carry. Blank lines and lines starting with '#' are skipped.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

struct FaultRow {
    std::string kind;
    unsigned at = 0;
    std::string job;
    std::string stream;
    bool gone = false;
    std::map<std::string, std::string> reason;
    std::map<std::string, std::string> nativeReason;  // the native path's own, "-": none
};

// What the record of one path must carry: the row's reason, or (native) with the native
// path's own in place.
std::map<std::string, std::string> ReasonFor(const FaultRow& row, bool native);

// One line; nothing (with `error` set) for one that is not a row.
std::optional<FaultRow> ParseFaultRow(const std::string& line, std::string& error);
// The whole table; empty with `error` set when a line is wrong or the file is missing.
std::vector<FaultRow> ReadFaultTable(const std::string& path, std::string& error);
