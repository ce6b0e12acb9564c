#include "linux/sg_outcome.h"

#include <algorithm>
#include <cstring>

#include "linux/errno_text.h"

namespace linuxside {

const HostStatusRow HOST_STATUS_ROWS[] = {
    // The one code the core reads: a start that ran out its time-out left the chip in its
    // loader, which a lost request does not.
    {DID_TIME_OUT, ERROR_TIMED_OUT, "the device did not answer within the time-out (DID_TIME_OUT)"},
    {DID_NO_CONNECT, ERROR_HOST_BASE + DID_NO_CONNECT, "the device left the bus (DID_NO_CONNECT)"},
    {DID_BUS_BUSY, ERROR_HOST_BASE + DID_BUS_BUSY, "the bus stayed busy (DID_BUS_BUSY)"},
    {DID_BAD_TARGET, ERROR_HOST_BASE + DID_BAD_TARGET, "the device is not there (DID_BAD_TARGET)"},
    {DID_ABORT, ERROR_HOST_BASE + DID_ABORT, "the request was aborted (DID_ABORT)"},
    {DID_ERROR, ERROR_HOST_BASE + DID_ERROR, "the USB transport failed (DID_ERROR)"},
    {DID_RESET, ERROR_HOST_BASE + DID_RESET, "the device was reset (DID_RESET)"},
};
const int HOST_STATUS_ROW_COUNT = sizeof(HOST_STATUS_ROWS) / sizeof(HOST_STATUS_ROWS[0]);

namespace {

core::Reply Failed(uint32_t error)
{
    core::Reply reply;
    reply.error = error;
    return reply;
}

uint32_t HostStatusCode(uint16_t hostStatus)
{
    for (int i = 0; i < HOST_STATUS_ROW_COUNT; ++i)
        if (HOST_STATUS_ROWS[i].hostStatus == hostStatus)
            return HOST_STATUS_ROWS[i].errorCode;
    return ERROR_HOST_BASE + hostStatus;
}

// A resid outside 0..length is the driver's nonsense, not a count: nothing counts as moved.
uint32_t MovedOf(const SgOutcome& outcome)
{
    if (outcome.resid < 0 || static_cast<uint32_t>(outcome.resid) > outcome.length)
        return 0;
    return outcome.length - static_cast<uint32_t>(outcome.resid);
}

}  // namespace

core::Reply MapSgOutcome(const SgOutcome& outcome)
{
    if (outcome.ioctlErrno != 0)
        return Failed(ERROR_IOCTL_BASE + static_cast<uint32_t>(outcome.ioctlErrno));
    if (outcome.hostStatus != DID_OK)
        return Failed(HostStatusCode(outcome.hostStatus));
    const uint16_t driver = outcome.driverStatus & DRIVER_STATUS_MASK;
    if (driver == DRIVER_TIMEOUT)
        return Failed(ERROR_TIMED_OUT);
    if (driver != DRIVER_OK && driver != DRIVER_SENSE)
        return Failed(ERROR_DRIVER_BASE + driver);
    core::Reply reply;
    reply.delivered = true;
    reply.scsiStatus = outcome.status;
    reply.moved = MovedOf(outcome);
    if (outcome.sense) {
        const uint32_t length = std::min<uint32_t>(outcome.senseWritten, core::SENSE_BYTES);
        std::memcpy(reply.sense, outcome.sense, length);
        reply.senseLength = static_cast<uint8_t>(length);
    }
    return reply;
}

std::string RequestFailureText(uint32_t errorCode)
{
    for (int i = 0; i < HOST_STATUS_ROW_COUNT; ++i)
        if (HOST_STATUS_ROWS[i].errorCode == errorCode)
            return HOST_STATUS_ROWS[i].text;
    if (errorCode >= ERROR_IOCTL_BASE && errorCode < ERROR_IOCTL_BASE + 0x10000)
        return std::string("the SG_IO request failed: ") + ErrnoText(static_cast<int>(errorCode - ERROR_IOCTL_BASE));
    if (errorCode >= ERROR_DRIVER_BASE && errorCode < ERROR_IOCTL_BASE)
        return "the SCSI driver failed the request (driver status " + std::to_string(errorCode - ERROR_DRIVER_BASE) + ")";
    if (errorCode >= ERROR_HOST_BASE && errorCode < ERROR_DRIVER_BASE)
        return "the host adapter failed the request (host status " + std::to_string(errorCode - ERROR_HOST_BASE) + ")";
    return errorCode == 0 ? "no error" : ErrnoText(static_cast<int>(errorCode));
}

}  // namespace linuxside
