// The one mapping from an SG_IO request's outcome to the core's reply: every kernel
// status that fails a request, with its code, and what a delivered request carries.
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "linux/sg_outcome.h"
#include "tolvawriter.h"

using namespace linuxside;

namespace {

struct OutcomeCase {
    const char* name;
    int ioctlErrno;
    uint16_t host;
    uint16_t driver;
    uint8_t status;
    bool delivered;
    uint32_t error;
};

// The table of the C header, row by row.
const OutcomeCase kCases[] = {
    {"good", 0, DID_OK, DRIVER_OK, 0x00, true, 0},
    {"check condition with sense", 0, DID_OK, DRIVER_SENSE, 0x02, true, 0},
    {"busy status", 0, DID_OK, DRIVER_OK, 0x08, true, 0},
    {"ioctl ENODEV", ENODEV, DID_OK, DRIVER_OK, 0, false, TOLVA_ERROR_IOCTL(ENODEV)},
    {"ioctl EACCES", EACCES, DID_OK, DRIVER_OK, 0, false, TOLVA_ERROR_IOCTL(EACCES)},
    {"ioctl error wins over host status", EIO, DID_NO_CONNECT, DRIVER_OK, 0, false, TOLVA_ERROR_IOCTL(EIO)},
    {"time-out", 0, DID_TIME_OUT, DRIVER_OK, 0, false, TOLVA_ERROR_TIMED_OUT},
    {"time-out with a status", 0, DID_TIME_OUT, DRIVER_SENSE, 0x02, false, TOLVA_ERROR_TIMED_OUT},
    {"device gone", 0, DID_NO_CONNECT, DRIVER_OK, 0, false, TOLVA_ERROR_NO_CONNECT},
    {"bus busy", 0, DID_BUS_BUSY, DRIVER_OK, 0, false, TOLVA_ERROR_BUS_BUSY},
    {"bad target", 0, DID_BAD_TARGET, DRIVER_OK, 0, false, TOLVA_ERROR_BAD_TARGET},
    {"aborted", 0, DID_ABORT, DRIVER_OK, 0, false, TOLVA_ERROR_ABORTED},
    {"transport error", 0, DID_ERROR, DRIVER_OK, 0, false, TOLVA_ERROR_HOST_ERROR},
    {"reset", 0, DID_RESET, DRIVER_OK, 0, false, TOLVA_ERROR_RESET},
    {"another host status", 0, 0x0e, DRIVER_OK, 0, false, TOLVA_ERROR_HOST(0x0e)},
    {"host status wins over driver status", 0, DID_RESET, 0x04, 0, false, TOLVA_ERROR_RESET},
    {"driver error", 0, DID_OK, 0x04, 0, false, TOLVA_ERROR_DRIVER(0x04)},
    {"driver error with its old hint", 0, DID_OK, 0x24, 0, false, TOLVA_ERROR_DRIVER(0x04)},
    {"driver time-out", 0, DID_OK, DRIVER_TIMEOUT, 0, false, TOLVA_ERROR_TIMED_OUT},
};

TEST(SgOutcome, EachKernelStatusFailsWithItsOwnCode)
{
    for (const OutcomeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SgOutcome outcome;
        outcome.ioctlErrno = c.ioctlErrno;
        outcome.hostStatus = c.host;
        outcome.driverStatus = c.driver;
        outcome.status = c.status;
        outcome.length = 2048;
        const core::Reply reply = MapSgOutcome(outcome);
        EXPECT_EQ(c.delivered, reply.delivered);
        EXPECT_EQ(c.error, reply.error);
        if (c.delivered) {
            EXPECT_EQ(c.status, reply.scsiStatus);
        }
        EXPECT_FALSE(RequestFailureText(reply.error).empty());
    }
}

TEST(SgOutcome, EveryFailureCodeIsDistinctAndTheTimeOutIsTheCoresOwn)
{
    EXPECT_EQ(core::REQUEST_TIMED_OUT, TOLVA_ERROR_TIMED_OUT);
    for (int i = 0; i < HOST_STATUS_ROW_COUNT; ++i)
        for (int j = i + 1; j < HOST_STATUS_ROW_COUNT; ++j)
            EXPECT_NE(HOST_STATUS_ROWS[i].errorCode, HOST_STATUS_ROWS[j].errorCode) << HOST_STATUS_ROWS[i].text;
    EXPECT_EQ("the device left the bus (DID_NO_CONNECT)", RequestFailureText(TOLVA_ERROR_NO_CONNECT));
    EXPECT_EQ("the SG_IO request failed: No such device", RequestFailureText(TOLVA_ERROR_IOCTL(ENODEV)));
}

// resid gives the count: what the device did not move of the length asked for.
TEST(SgOutcome, TheCountMovedIsTheLengthLessResid)
{
    const struct {
        int32_t resid;
        uint32_t moved;
    } cases[] = {{0, 2048}, {2048, 0}, {48, 2000}, {-4, 0}, {4096, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resid);
        SgOutcome outcome;
        outcome.length = 2048;
        outcome.resid = c.resid;
        EXPECT_EQ(c.moved, MapSgOutcome(outcome).moved);
    }
}

TEST(SgOutcome, ACheckConditionKeepsItsSenseAsFarAsTheReplyHoldsIt)
{
    uint8_t sense[64];
    for (size_t i = 0; i < sizeof sense; ++i)
        sense[i] = static_cast<uint8_t>(i + 1);
    SgOutcome outcome;
    outcome.status = 0x02;
    outcome.driverStatus = DRIVER_SENSE;
    outcome.length = 8;
    outcome.resid = 8;
    outcome.sense = sense;
    outcome.senseWritten = 18;
    core::Reply reply = MapSgOutcome(outcome);
    ASSERT_TRUE(reply.delivered);
    EXPECT_EQ(0x02, reply.scsiStatus);
    EXPECT_EQ(0u, reply.moved);
    EXPECT_EQ(18, reply.senseLength);
    EXPECT_EQ(0, std::memcmp(sense, reply.sense, 18));
    // A driver that writes more than the reply holds is cut, never copied past it.
    outcome.senseWritten = 64;
    reply = MapSgOutcome(outcome);
    EXPECT_EQ(core::SENSE_BYTES, reply.senseLength);
}

}  // namespace
