// C_USBFailure: what the device channel knows about the command that failed an
// operation: which command, how it failed, and the device's own account of it (its SCSI
// status and sense data) where it gave one.
#pragma once
#include <windows.h>

// The values are the job report's TOLVA_FAILURE_... codes (static_assert in job_report.cpp).
enum class DeviceFault : BYTE {
    None = 0,     // no command failed
    Request = 1,  // the pass-through request itself failed: `error` holds the system's code
    Status = 2,   // the device answered with a SCSI status other than GOOD
    Short = 3,    // a block command moved other than its share of the data
    Answer = 4,   // the answer's length or content did not pass its test
};

struct C_USBFailure {
    DeviceFault fault = DeviceFault::None;
    BYTE command = 0;       // byte 1 of the command that failed
    DWORD error = 0;        // Request: the error code of the failed request
    BYTE scsiStatus = 0;    // Status, and Request after a time-out: what the device answered
                            // (2 is CHECK CONDITION), 0 when nothing
    bool hasSense = false;  // with it: the device returned sense data
    BYTE senseKey = 0;
    BYTE asc = 0;           // additional sense code
    BYTE ascq = 0;          // its qualifier
    DWORD expected = 0;     // Short and Answer: the bytes the command had to move
    DWORD moved = 0;        // and those it reported
};
