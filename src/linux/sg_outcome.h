// What one SG_IO request came back with, and the one mapping from it to the core's reply:
// which kernel statuses fail the request, and with which errorCode. The codes are the
// public header's TOLVA_ERROR_... values (checked where the library is built); the
// table is its own documentation, in the public header too.
#pragma once
#include <cstdint>

#include <string>

#include "core/device_failure.h"
#include "core/transport.h"

namespace linuxside {

// The SCSI generic driver's host statuses (the kernel's DID_... values, which user space
// headers do not carry).
enum HostStatus : uint8_t {
    DID_OK = 0x00,
    DID_NO_CONNECT = 0x01,
    DID_BUS_BUSY = 0x02,
    DID_TIME_OUT = 0x03,
    DID_BAD_TARGET = 0x04,
    DID_ABORT = 0x05,
    DID_ERROR = 0x07,
    DID_RESET = 0x08,
};

// The driver status' own part (its low nibble; the high one held historical hints).
enum DriverStatus : uint8_t {
    DRIVER_OK = 0x00,
    DRIVER_TIMEOUT = 0x06,
    DRIVER_SENSE = 0x08,  // sense data were written: not a failure by itself
    DRIVER_STATUS_MASK = 0x0F,
};

constexpr uint32_t ERROR_TIMED_OUT = core::REQUEST_TIMED_OUT;
constexpr uint32_t ERROR_HOST_BASE = 0x10000;
constexpr uint32_t ERROR_DRIVER_BASE = 0x20000;
constexpr uint32_t ERROR_IOCTL_BASE = 0x30000;

// The fields of a finished sg_io_hdr that decide the outcome, and the ioctl's own result.
struct SgOutcome {
    int ioctlErrno = 0;  // 0: the ioctl returned 0; otherwise its errno
    uint8_t status = 0;  // the full SCSI status byte (0 GOOD, 2 CHECK CONDITION)
    uint16_t hostStatus = DID_OK;
    uint16_t driverStatus = DRIVER_OK;
    int32_t resid = 0;       // the bytes of the data phase not moved
    uint32_t length = 0;     // the data phase asked for
    uint8_t senseWritten = 0;  // sb_len_wr
    const uint8_t* sense = nullptr;
};

// One row of the mapping: a host status and the code and text of its failure.
struct HostStatusRow {
    uint16_t hostStatus;
    uint32_t errorCode;
    const char* text;
};

// The failure rows, in the order the header documents them.
extern const HostStatusRow HOST_STATUS_ROWS[];
extern const int HOST_STATUS_ROW_COUNT;

// The core's reply for one request. First match wins: the ioctl's errno, a host status
// other than DID_OK, a driver status other than OK or SENSE; only a request that passes
// those is delivered, with its SCSI status, its sense data (at most SENSE_BYTES) and the
// count moved (the length less a resid within it).
core::Reply MapSgOutcome(const SgOutcome& outcome);

// One line that says what an errorCode of a failed request means: "the device left the
// bus (DID_NO_CONNECT)", "the SG_IO request failed: No such device".
std::string RequestFailureText(uint32_t errorCode);

}  // namespace linuxside
