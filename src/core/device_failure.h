// What the command set knows about the command that failed an operation: which command,
// how it failed, and the device's own account of it (its SCSI status and sense data)
// where it gave one; and the result that every operation returns, by value.
#pragma once
#include <cstdint>

namespace core {

// The values are the job report's TOLVA_FAILURE_... codes (checked where the report is
// handed to hosts).
enum class DeviceFault : uint8_t {
    None = 0,     // no command failed
    Request = 1,  // the request itself failed: `error` holds the system's code
    Status = 2,   // the device answered with a SCSI status other than GOOD
    Short = 3,    // a block command moved other than its share of the data
    Answer = 4,   // the answer's length or content did not pass its test
};

// The code a request that ran out its whole time-out is failed with: Windows' own
// (ERROR_SEM_TIMEOUT), which the job report carries as the failing call's.
constexpr uint32_t REQUEST_TIMED_OUT = 121;

struct DeviceFailure {
    DeviceFault fault = DeviceFault::None;
    uint8_t command = 0;     // byte 1 of the command that failed
    uint32_t error = 0;      // Request: the error code of the failed request
    uint8_t scsiStatus = 0;  // Status, and Request after a time-out: what the device answered
                             // (2 is CHECK CONDITION), 0 when nothing
    bool hasSense = false;   // with it: the device returned sense data
    uint8_t senseKey = 0;
    uint8_t asc = 0;         // additional sense code
    uint8_t ascq = 0;        // its qualifier
    uint32_t expected = 0;   // Short and Answer: the bytes the command had to move
    uint32_t moved = 0;      // and those it reported
};

// The outcome of one operation. An operation refused before any command (no device held,
// no buffer) fails with no failed command.
struct DeviceResult {
    bool ok = false;
    uint32_t moved = 0;  // exchanges: the bytes the device reported; block runs: the length
    DeviceFailure failure;
};

// The failure of `command`, whose answer moved `moved` bytes where it allowed no other
// count than `expected` (Short) or no more than it, or failed its test (Answer).
inline DeviceResult CountFailure(uint8_t command, DeviceFault fault, uint32_t expected, uint32_t moved)
{
    DeviceResult result;
    result.failure.fault = fault;
    result.failure.command = command;
    result.failure.expected = expected;
    result.failure.moved = moved;
    return result;
}

}  // namespace core
