// What the channel keeps of a failed command: the failure's kind, the command, the
// system's error code, the device's SCSI status and sense data; and the status of every
// exchange, whatever its direction or count.
#include <windows.h>
#include <ntddscsi.h>

#include "device_fixture.h"
#include "harness/temp_dir.h"

namespace {

constexpr uint8_t CHECK_CONDITION = 2;
constexpr uint8_t MEDIUM_ERROR = 3;
constexpr uint8_t ASC_WRITE_ERROR = 0x0C;
constexpr uint8_t ASC_UNRECOVERED_READ = 0x11;

// A status other than GOOD fails every exchange, with data in or out, and with no data
// at all, whatever count comes back with it.
TEST_F(DeviceTest, EveryExchangeFailsOnAStatusOtherThanGood)
{
    HoldDeviceOnE(DeviceState::Running);
    alignas(64) static BYTE data[2048];
    const struct {
        const char* what;
        bool direct;
        int direction;
        DWORD length;
        uint8_t command;
    } cases[] = {
        {"buffered, data in", false, 1, 8, 0x51},
        {"buffered, data out", false, 0, 8, 0x51},
        {"buffered, no data", false, 1, 0, 0x51},
        {"direct, data in", true, 1, 2048, 0x71},
        {"direct, data out", true, 0, 2048, 0x72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes cdb = c.direct ? Cdb(c.command, {0x00, 0x08}) : Cdb(c.command, {3});
        for (uint8_t status : {uint8_t{0}, CHECK_CONDITION, uint8_t{0x08}}) {
            device.ClearFaults();
            device.AnswerStatus(c.command, status);
            DWORD moved = 77;
            const BOOL done = c.direct ? channel.SendCommandDirect(channel.GetHandle(), cdb.data(), c.direction, data,
                                                                   c.length, &moved)
                                       : channel.SendCommand(channel.GetHandle(), cdb.data(), c.direction, data,
                                                             c.length, &moved);
            EXPECT_EQ(done, status == 0) << "status " << int(status);
            if (status != 0) {
                EXPECT_EQ(moved, 77u) << "no count with a failure";
                EXPECT_EQ(channel.LastFailure().fault, DeviceFault::Status);
                EXPECT_EQ(channel.LastFailure().scsiStatus, status);
                EXPECT_EQ(channel.LastFailure().command, c.command);
                EXPECT_FALSE(channel.LastFailure().hasSense) << "the device sent none";
            }
        }
    }
}

// CHECK CONDITION after a whole data phase: the count is whole, a written block is not
// stored, a read leaves the buffer as it was; the sense data travels with the failure.
TEST_F(DeviceTest, BlockFailedAfterItsDataKeepsTheSenseData)
{
    HoldDeviceOnE(DeviceState::Running);
    ASSERT_TRUE(channel.SelectArea(0, 0));
    device.WriteArea(0, 16 * 512, Bytes(4096, 0x11));
    alignas(64) static BYTE buffer[4096];
    std::memset(buffer, 0x5A, sizeof(buffer));
    DWORD count = 0xDEAD;
    // set-address, then the second block of a write.
    device.CheckConditionNthCommand(3, MEDIUM_ERROR, ASC_WRITE_ERROR, 0x02);
    EXPECT_FALSE(channel.WriteBlocks(buffer, 4096, 16, &count));
    EXPECT_EQ(count, 0xDEADu);
    const std::vector<CommandRecord> records = device.commands();
    ASSERT_EQ(records.size(), 4u) << Describe(records);
    EXPECT_TRUE(records[3].result);
    EXPECT_EQ(records[3].moved, 2048u) << "the count comes back whole";
    EXPECT_EQ(records[3].scsiStatus, CHECK_CONDITION);
    EXPECT_EQ(device.Area(0, 16 * 512, 2048), Bytes(2048, 0x5A)) << "the first block is stored";
    EXPECT_EQ(device.Area(0, 20 * 512, 2048), Bytes(2048, 0x11)) << "the second is not";
    C_USBFailure failure = channel.LastFailure();
    EXPECT_EQ(failure.fault, DeviceFault::Status);
    EXPECT_EQ(failure.command, 0x72);
    EXPECT_EQ(failure.scsiStatus, CHECK_CONDITION);
    EXPECT_TRUE(failure.hasSense);
    EXPECT_EQ(failure.senseKey, MEDIUM_ERROR);
    EXPECT_EQ(failure.asc, ASC_WRITE_ERROR);
    EXPECT_EQ(failure.ascq, 0x02);

    std::memset(buffer, 0x33, sizeof(buffer));
    device.CheckConditionNthCommand(2, MEDIUM_ERROR, ASC_UNRECOVERED_READ, 0);
    EXPECT_FALSE(channel.ReadBlocks(buffer, 4096, 16, &count));
    EXPECT_EQ(Bytes(buffer, buffer + 2048), Bytes(2048, 0x33)) << "no device data in the buffer";
    failure = channel.LastFailure();
    EXPECT_EQ(failure.command, 0x71);
    EXPECT_EQ(failure.asc, ASC_UNRECOVERED_READ);

    // A short command failed the same way: its answer is not taken.
    device.CheckConditionNthCommand(1, 0x05, 0x24, 0x00);
    EXPECT_FALSE(channel.SelectArea(0, 0));
    failure = channel.LastFailure();
    EXPECT_EQ(failure.command, 0x62);
    EXPECT_TRUE(failure.hasSense);
    EXPECT_EQ(failure.senseKey, 0x05);
    EXPECT_EQ(failure.asc, 0x24);
}

// A failed request keeps the system's error code; the start of a program tells a lost
// CMD_RUN request from a refused one, and from a set-address that failed before it.
TEST_F(DeviceTest, FailedRequestsAndTheLostStart)
{
    const struct {
        const char* what;
        int failAt;           // FailNthCommand; 0: none
        uint8_t runStatus;    // the status CMD_RUN answers with
        BOOL result;
        bool lost;
        DeviceFault fault;
        uint8_t command;
    } cases[] = {
        {"started", 0, 0, TRUE, false, DeviceFault::None, 0},
        {"set-address fails", 1, 0, FALSE, false, DeviceFault::Request, 0x55},
        {"run request fails", 2, 0, FALSE, true, DeviceFault::Request, 0x60},
        {"run refused", 0, CHECK_CONDITION, FALSE, false, DeviceFault::Status, 0x60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HoldDeviceOnE();
        device.ClearFaults();
        device.FailNthCommand(c.failAt);
        device.AnswerStatus(0x60, c.runStatus);
        EXPECT_EQ(channel.RunProgram(0, 0, 0x1000), c.result);
        EXPECT_EQ(channel.RunRequestLost(), c.lost);
        EXPECT_EQ(channel.LastFailure().fault, c.fault);
        EXPECT_EQ(channel.LastFailure().command, c.command);
        if (c.fault == DeviceFault::Request) {
            EXPECT_EQ(channel.LastFailure().error, static_cast<DWORD>(ERROR_IO_DEVICE));
        }
        device.ClearFaults();
        device.SetState(DeviceState::Loader);
    }
}

// The failure stays on record through the commands whose outcome nobody reads (the end
// of a transfer, the release, the probes of a search), until the next operation.
TEST_F(DeviceTest, LastFailureOutlivesTheClosingCommands)
{
    HoldDeviceOnE(DeviceState::Running);
    alignas(64) static BYTE buffer[2048];
    device.CheckConditionNthCommand(2, MEDIUM_ERROR, ASC_UNRECOVERED_READ, 0);
    DWORD count = 0;
    ASSERT_FALSE(channel.ReadBlocks(buffer, 2048, 0, &count));
    device.FailNthCommand(1);  // the end of the transfer fails too
    EXPECT_TRUE(channel.EndTransfer());
    channel.ReopenDevice();
    EXPECT_EQ(channel.LastFailure().command, 0x71);
    EXPECT_EQ(channel.LastFailure().asc, ASC_UNRECOVERED_READ);
    EXPECT_TRUE(channel.CheckDevice());
    EXPECT_EQ(channel.LastFailure().fault, DeviceFault::None) << "cleared by the next operation";

    // Answers that fail their test are kept with what came back.
    device.AnswerShort(0x51, 7);
    EXPECT_FALSE(channel.CheckDevice());
    EXPECT_EQ(channel.LastFailure().fault, DeviceFault::Answer);
    EXPECT_EQ(channel.LastFailure().moved, 7u);
    channel.ClearLastFailure();
    EXPECT_EQ(channel.LastFailure().fault, DeviceFault::None);
}

}  // namespace
