// The vendor command set over the Tolva model as an in-process transport: the exact
// commands of each operation, the checks of their answers, and the failure each returns.
#include "core/vendor_commands.h"

#include <gtest/gtest.h>

#include <cstring>

#include "model_transport.h"

using core::DeviceFault;
using core::DeviceResult;

namespace {

constexpr uint8_t CHECK_CONDITION = 2;
constexpr uint8_t MEDIUM_ERROR = 3;
constexpr uint8_t ASC_WRITE_ERROR = 0x0C;
constexpr uint8_t ASC_UNRECOVERED_READ = 0x11;
constexpr uint32_t ERROR_IO_DEVICE = 1117;
const Bytes READ_BLOCK = Cdb(0x71, {0x00, 0x08});
const Bytes WRITE_BLOCK = Cdb(0x72, {0x00, 0x08});

Bytes Pattern(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

class VendorCommandsTest : public ::testing::Test {
protected:
    // The device on E:, held, with the commands of finding it forgotten.
    void HoldDevice(DeviceState state = DeviceState::Loader)
    {
        transport.model.SetState(state);
        ASSERT_EQ(commands.FindDevice(), ModelTransport::DEVICE_DRIVE);
        transport.sent.clear();
        clock.waits.clear();
    }

    ModelTransport transport;
    TestClock clock;
    core::VendorCommands commands{transport, clock};
};

}  // namespace

TEST_F(VendorCommandsTest, BlockRunsSendOneAddressThenWholeBlocks)
{
    HoldDevice();
    const uint32_t address = 0x20000;
    Bytes memory = Pattern(3 * 2048, 5);
    const struct {
        uint32_t length;
        uint32_t blocks;
    } cases[] = {{4096, 2}, {5000, 3}, {1, 1}, {2048, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_TRUE(commands.WriteBlocks(memory.data(), 3 * 2048, address).ok);
        transport.sent.clear();
        Bytes buffer(4 * 2048, 0xCC);
        const DeviceResult read = commands.ReadBlocks(buffer.data(), c.length, address);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.moved, c.length) << "full blocks report only the length asked for";
        std::vector<Bytes> expected{SetAddress(address)};
        expected.insert(expected.end(), c.blocks, READ_BLOCK);
        EXPECT_EQ(Cdbs(transport.sent), expected);
        for (uint32_t k = 0; k < c.blocks; ++k) {
            EXPECT_TRUE(transport.sent[1 + k].direct);
            EXPECT_EQ(transport.sent[1 + k].direction, core::DataDirection::In);
            EXPECT_EQ(transport.sent[1 + k].length, 2048u);
        }
        EXPECT_FALSE(transport.sent[0].direct) << "the address travels buffered";
        const uint32_t filled = c.blocks * 2048;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + filled), Bytes(memory.begin(), memory.begin() + filled));
        EXPECT_EQ(buffer[filled], 0xCC) << "nothing past the last block";
    }

    // A write sends the whole last block: the length and what stands behind it.
    transport.sent.clear();
    Bytes block = Pattern(2048, 9);
    ASSERT_TRUE(commands.WriteBlocks(block.data(), 100, 0xFFE7A000).ok);
    ASSERT_EQ(Cdbs(transport.sent), (std::vector<Bytes>{SetAddress(0xFFE7A000), WRITE_BLOCK}));
    EXPECT_EQ(transport.sent[1].data, block);
}

TEST_F(VendorCommandsTest, AFailedBlockStopsTheRun)
{
    HoldDevice();
    Bytes buffer = Pattern(3 * 2048, 4);
    transport.model.FailNthCommand(3);  // set-address, first block, second block
    const DeviceResult write = commands.WriteBlocks(buffer.data(), 3 * 2048, 0x4000);
    EXPECT_FALSE(write.ok);
    EXPECT_EQ(write.failure.fault, DeviceFault::Request);
    EXPECT_EQ(write.failure.command, 0x72);
    EXPECT_EQ(write.failure.error, ERROR_IO_DEVICE);
    EXPECT_EQ(transport.sent.size(), 3u) << "neither the third block nor the second again is sent";
    Bytes stored(2048);
    transport.model.memory().Read(0x4000, stored.data(), 2048);
    EXPECT_EQ(stored, Bytes(buffer.begin(), buffer.begin() + 2048));
}

// Every command must move its whole share: 2048 bytes, or what is left of the length
// for the last one. A short first command is not hidden by a full second one.
TEST_F(VendorCommandsTest, EachBlockCommandMovesItsWholeShare)
{
    HoldDevice();
    Bytes buffer(2 * 2048);
    const struct {
        uint32_t length;
        uint32_t answered;  // every read block answers with this count
        bool ok;
        size_t commands;    // set-address and the block commands sent
    } cases[] = {
        {4096, 1500, false, 2}, {3000, 1500, false, 2}, {3000, 2047, false, 2}, {2049, 2048, true, 3},
        {1000, 1000, true, 2},  {1000, 999, false, 2},  {2048, 2049, false, 2}, {4096, 0xFFFFF000u, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + ", blocks answer " + std::to_string(c.answered));
        transport.model.ClearFaults();
        transport.sent.clear();
        transport.model.AnswerShort(0x71, c.answered);
        const DeviceResult read = commands.ReadBlocks(buffer.data(), c.length, 0);
        EXPECT_EQ(read.ok, c.ok);
        EXPECT_EQ(transport.sent.size(), c.commands);
        EXPECT_EQ(read.failure.fault, c.ok ? DeviceFault::None : DeviceFault::Short);
        if (!c.ok) {
            EXPECT_EQ(read.failure.command, 0x71);
            EXPECT_EQ(read.failure.moved, c.answered);
            EXPECT_EQ(read.failure.expected, std::min<uint32_t>(c.length, 2048));
        }
    }
}

// A block's commands follow each other at once: the clock is read once before the block
// and once after each command, and each command is timed from the reading before it. The
// one that ran out its time-out fails the block there.
TEST_F(VendorCommandsTest, EachBlockCommandIsTimedFromTheReadingBeforeIt)
{
    // The reading after command `jumpAt` of the block (0: the set-address) adds a whole
    // time-out: that command ran out its time.
    struct JumpingClock : TestClock {
        uint32_t Ticks() override
        {
            ++readings;
            return ticks += readings == jumpAt + 2 ? 99901 : 1;
        }
        uint32_t readings = 0;
        uint32_t jumpAt = 100;
    };
    const struct {
        uint32_t jumpAt;
        size_t sent;
        uint8_t command;
    } cases[] = {{0, 1, 0x55}, {1, 2, 0x72}, {2, 3, 0x72}, {100, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("the jump after reading " + std::to_string(c.jumpAt));
        JumpingClock jumping;
        core::VendorCommands timed{transport, jumping};
        transport.model.SetState(DeviceState::Loader);
        ASSERT_EQ(timed.FindDevice(), ModelTransport::DEVICE_DRIVE);
        transport.sent.clear();
        jumping.readings = 0;
        jumping.jumpAt = c.jumpAt;
        Bytes buffer = Pattern(4096, 3);
        const DeviceResult write = timed.WriteBlocks(buffer.data(), 4096, 0x8000);
        EXPECT_EQ(transport.sent.size(), c.sent);
        EXPECT_EQ(jumping.readings, c.sent + 1) << "one reading before the block and one after each command";
        EXPECT_EQ(write.ok, c.command == 0);
        EXPECT_EQ(write.failure.command, c.command);
        EXPECT_EQ(write.failure.error, c.command ? core::REQUEST_TIMED_OUT : 0u);
    }
}

TEST_F(VendorCommandsTest, SecondCommandOnlyAfterTheAddress)
{
    const struct {
        const char* name;
        DeviceResult (*call)(core::VendorCommands&);
        std::vector<Bytes> sent;
    } cases[] = {
        {"RunProgram", [](core::VendorCommands& c) { return c.RunProgram(0, 0, 0xFFE7A000); },
         {SetAddress(0xFFE7A000), Cdb(0x60, {0, 0})}},
        {"RunProgram options' low bytes", [](core::VendorCommands& c) { return c.RunProgram(0x1FF, 0x102, 0x10); },
         {SetAddress(0x10), Cdb(0x60, {0xFF, 0x02})}},
        {"SelectArea 0", [](core::VendorCommands& c) { return c.SelectArea(0, 0x1000); }, {Cdb(0x62, {0})}},
        {"SelectArea 1", [](core::VendorCommands& c) { return c.SelectArea(1, 0x1000); },
         {SetAddress(0x1000), Cdb(0x62, {1})}},
        {"SelectArea 0x101", [](core::VendorCommands& c) { return c.SelectArea(0x101, 7); }, {Cdb(0x62, {1})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelTransport fresh;
        TestClock time;
        core::VendorCommands one(fresh, time);
        fresh.model.SetState(DeviceState::Running);
        ASSERT_EQ(one.FindDevice(), ModelTransport::DEVICE_DRIVE);
        fresh.sent.clear();
        EXPECT_TRUE(c.call(one).ok);
        EXPECT_EQ(Cdbs(fresh.sent), c.sent);
        if (c.sent.size() < 2)
            continue;
        fresh.model.SetState(DeviceState::Running);
        ASSERT_EQ(one.FindDevice(), ModelTransport::DEVICE_DRIVE);
        fresh.sent.clear();
        fresh.model.FailNthCommand(1);
        const DeviceResult failed = c.call(one);
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.failure.command, 0x55);
        EXPECT_EQ(fresh.sent.size(), 1u) << "nothing after a failed set-address";
    }
}

TEST_F(VendorCommandsTest, NothingIsSentWithoutADeviceOrABuffer)
{
    Bytes buffer(2048);
    EXPECT_FALSE(commands.ReadBlocks(buffer.data(), 2048, 0).ok);
    EXPECT_FALSE(commands.WriteBlocks(buffer.data(), 2048, 0).ok);
    EXPECT_FALSE(commands.RunProgram(0, 0, 0).ok);
    EXPECT_FALSE(commands.SelectArea(1, 0).ok);
    EXPECT_FALSE(commands.EraseFlash().ok);
    EXPECT_FALSE(commands.CheckDevice().ok);
    commands.EndTransfer();
    EXPECT_TRUE(transport.sent.empty());
    HoldDevice();
    EXPECT_FALSE(commands.ReadBlocks(nullptr, 2048, 0).ok);
    EXPECT_FALSE(commands.WriteBlocks(buffer.data(), 0, 0).ok);
    // The request's own copy holds 512 bytes: a longer buffered exchange is refused.
    const Bytes cdb = Cdb(0x51, {3});
    EXPECT_FALSE(commands.Exchange(commands.HeldVolume(), cdb.data(), core::DataDirection::In, buffer.data(), 513,
                                   false)
                     .ok);
    EXPECT_FALSE(commands.Exchange(nullptr, cdb.data(), core::DataDirection::In, buffer.data(), 8, false).ok);
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_EQ(commands.ReadBlocks(nullptr, 2048, 0).failure.fault, DeviceFault::None) << "no command failed";
}

TEST_F(VendorCommandsTest, EraseFlash)
{
    const uint8_t wrongEraseEcho[8] = {0x06, 0x52};
    const uint8_t wrongStatusEcho[8] = {0x06, 0x51};
    const uint8_t status2[8] = {0x06, 0x56, 0x02};
    const struct {
        const char* name;
        int busyPolls;
        bool stayBusy;
        const uint8_t* answer;  // replaces the answer of `command`
        uint8_t command;
        uint32_t shortStatus;   // bytes of each status answer (0: all 8)
        bool ok;
        size_t polls;
    } cases[] = {
        {"busy, busy, done", 2, false, nullptr, 0, 0, true, 3},
        {"done at once", 0, false, nullptr, 0, 0, true, 1},
        {"status 2", 0, false, status2, 0x56, 0, false, 1},
        {"wrong erase echo", 0, false, wrongEraseEcho, 0x53, 0, false, 0},
        {"wrong status echo", 0, false, wrongStatusEcho, 0x56, 0, false, 1},
        {"status byte not sent reads done", 3, false, nullptr, 0, 2, true, 1},
        {"1000 busy answers", 0, true, nullptr, 0, 0, false, 1000},
    };
    HoldDevice(DeviceState::Running);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport.model.ClearFaults();
        transport.sent.clear();
        clock.waits.clear();
        transport.model.SetEraseBusyPolls(c.busyPolls);
        transport.model.StayBusy(c.stayBusy);
        if (c.answer) {
            uint8_t answer[8];
            std::memcpy(answer, c.answer, 8);
            transport.model.AnswerWith(c.command, answer);
        }
        if (c.shortStatus)
            transport.model.AnswerShort(0x56, c.shortStatus);
        const DeviceResult erase = commands.EraseFlash();
        EXPECT_EQ(erase.ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(erase.failure.fault, DeviceFault::Answer);
            EXPECT_EQ(erase.failure.command, c.command ? c.command : 0x56);
        }
        ASSERT_EQ(transport.sent.size(), 1 + c.polls);
        EXPECT_EQ(transport.sent[0].cdb, Cdb(0x53));
        for (size_t i = 1; i < transport.sent.size(); ++i)
            ASSERT_EQ(transport.sent[i].cdb, Cdb(0x56)) << i;
        const size_t busy = c.stayBusy ? 1000 : (c.ok ? c.polls - 1 : 0);
        EXPECT_EQ(clock.waits, std::vector<uint32_t>(busy, 100)) << "a wait after each busy answer only";
    }
}

TEST_F(VendorCommandsTest, CheckDevice)
{
    const uint8_t wrongEcho[8] = {0x06, 0x52};
    const struct {
        const char* name;
        uint32_t shortBytes;
        const uint8_t* answer;
        bool ok;
        uint32_t moved;  // what a failed check keeps as the answer's count
    } cases[] = {
        {"8 bytes, 06 51", 0, nullptr, true, 0},
        {"7 bytes", 7, nullptr, false, 7},
        {"9 bytes claimed", 9, nullptr, false, 9},
        {"06 52", 0, wrongEcho, false, 8},
    };
    HoldDevice();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport.model.ClearFaults();
        transport.sent.clear();
        if (c.shortBytes)
            transport.model.AnswerShort(0x51, c.shortBytes);
        if (c.answer) {
            uint8_t answer[8];
            std::memcpy(answer, c.answer, 8);
            transport.model.AnswerWith(0x51, answer);
        }
        const DeviceResult check = commands.CheckDevice();
        EXPECT_EQ(check.ok, c.ok);
        EXPECT_EQ(Cdbs(transport.sent), std::vector<Bytes>{Cdb(0x51, {3})});
        if (!c.ok) {
            EXPECT_EQ(check.failure.fault, DeviceFault::Answer);
            EXPECT_EQ(check.failure.moved, c.moved);
        }
    }
}

// CHECK CONDITION after a whole data phase: the count is whole, a written block is not
// stored, a read leaves the buffer as it was; the sense data travel with the failure.
TEST_F(VendorCommandsTest, BlockFailedAfterItsDataKeepsTheSenseData)
{
    HoldDevice(DeviceState::Running);
    ASSERT_TRUE(commands.SelectArea(0, 0).ok);
    Bytes buffer(4096, 0x5A);
    transport.model.CheckConditionNthCommand(3, MEDIUM_ERROR, ASC_WRITE_ERROR, 0x02);
    DeviceResult write = commands.WriteBlocks(buffer.data(), 4096, 16);
    EXPECT_FALSE(write.ok);
    EXPECT_EQ(write.failure.fault, DeviceFault::Status);
    EXPECT_EQ(write.failure.command, 0x72);
    EXPECT_EQ(write.failure.scsiStatus, CHECK_CONDITION);
    EXPECT_TRUE(write.failure.hasSense);
    EXPECT_EQ(write.failure.senseKey, MEDIUM_ERROR);
    EXPECT_EQ(write.failure.asc, ASC_WRITE_ERROR);
    EXPECT_EQ(write.failure.ascq, 0x02);

    std::fill(buffer.begin(), buffer.end(), 0x33);
    transport.model.CheckConditionNthCommand(2, MEDIUM_ERROR, ASC_UNRECOVERED_READ, 0);
    const DeviceResult read = commands.ReadBlocks(buffer.data(), 4096, 16);
    EXPECT_EQ(read.failure.command, 0x71);
    EXPECT_EQ(read.failure.asc, ASC_UNRECOVERED_READ);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2048), Bytes(2048, 0x33)) << "no device data in the buffer";

    // A short command failed the same way: its answer is not taken.
    transport.model.CheckConditionNthCommand(1, 0x05, 0x24, 0x00);
    const DeviceResult select = commands.SelectArea(0, 0);
    EXPECT_EQ(select.failure.command, 0x62);
    EXPECT_EQ(select.failure.senseKey, 0x05);
    EXPECT_EQ(select.failure.asc, 0x24);
}

// A failed request keeps the system's error code; the start of a program tells a lost
// CMD_RUN request from a refused one, from a set-address that failed before it, and from
// one that ran out its whole time-out.
TEST_F(VendorCommandsTest, FailedRequestsAndTheLostStart)
{
    const struct {
        const char* what;
        int failAt;          // FailNthCommand; 0: none
        uint8_t runStatus;   // the status CMD_RUN answers with
        uint32_t tickStep;   // what each reading of the clock adds
        bool ok;
        bool lost;
        DeviceFault fault;
        uint8_t command;
        uint32_t error;
    } cases[] = {
        {"started", 0, 0, 1, true, false, DeviceFault::None, 0, 0},
        {"set-address fails", 1, 0, 1, false, false, DeviceFault::Request, 0x55, ERROR_IO_DEVICE},
        {"run request fails", 2, 0, 1, false, true, DeviceFault::Request, 0x60, ERROR_IO_DEVICE},
        {"run refused", 0, CHECK_CONDITION, 1, false, false, DeviceFault::Status, 0x60, 0},
        {"the address runs out its time-out", 0, 0, 99901, false, false, DeviceFault::Request, 0x55,
         core::REQUEST_TIMED_OUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HoldDevice();
        transport.model.ClearFaults();
        transport.model.FailNthCommand(c.failAt);
        transport.model.AnswerStatus(0x60, c.runStatus);
        clock.step = c.tickStep;
        const DeviceResult run = commands.RunProgram(0, 0, 0x1000);
        clock.step = 1;
        EXPECT_EQ(run.ok, c.ok);
        EXPECT_EQ(core::VendorCommands::RunRequestLost(run.failure), c.lost);
        EXPECT_EQ(run.failure.fault, c.fault);
        EXPECT_EQ(run.failure.command, c.command);
        EXPECT_EQ(run.failure.error, c.error);
        transport.model.ClearFaults();
        transport.model.SetState(DeviceState::Loader);
    }
    // A request that ran out its time-out keeps what the device answered in the end.
    HoldDevice(DeviceState::Running);
    transport.model.CheckConditionNthCommand(1, MEDIUM_ERROR, ASC_WRITE_ERROR, 1);
    clock.step = 99901;
    const DeviceResult select = commands.SelectArea(0, 0);
    clock.step = 1;
    EXPECT_EQ(select.failure.fault, DeviceFault::Request);
    EXPECT_EQ(select.failure.error, core::REQUEST_TIMED_OUT);
    EXPECT_EQ(select.failure.scsiStatus, CHECK_CONDITION);
    EXPECT_TRUE(select.failure.hasSense);
    EXPECT_EQ(select.failure.asc, ASC_WRITE_ERROR);

    // A CMD_RUN that ran out its time-out left the chip in its loader: not lost.
    core::DeviceFailure timedOut;
    timedOut.fault = DeviceFault::Request;
    timedOut.command = 0x60;
    timedOut.error = core::REQUEST_TIMED_OUT;
    EXPECT_FALSE(core::VendorCommands::RunRequestLost(timedOut));
}

TEST_F(VendorCommandsTest, TheLoadedProgramServesTheAreasAfterTheDeviceReturns)
{
    HoldDevice();
    transport.model.SetAwayRounds(1);
    Bytes program = Pattern(4096, 1);
    ASSERT_TRUE(commands.WriteBlocks(program.data(), 4096, 0xFFE7A000).ok);
    const DeviceResult run = commands.RunProgram(0, 0, 0xFFE7A000);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(commands.ReopenDevice(), -1) << "away for one round";
    EXPECT_EQ(clock.waits, std::vector<uint32_t>{100});
    ASSERT_EQ(commands.ReopenDevice(), ModelTransport::DEVICE_DRIVE);
    ASSERT_TRUE(commands.SelectArea(1, 0x1000).ok);
    ASSERT_TRUE(commands.CheckDevice().ok);
    Bytes image = Pattern(4096, 2);
    ASSERT_TRUE(commands.WriteBlocks(image.data(), 4096, 8).ok);
    Bytes stored(4096);
    transport.model.area(1).Read((0x1000 + 8) * 512ull, stored.data(), 4096);
    EXPECT_EQ(stored, image);
}

TEST_F(VendorCommandsTest, SearchesProbeReleaseAndCloseEveryVolumeOnce)
{
    {
        core::VendorCommands channel(transport, clock);
        // Only E: has a volume; the search probes it and holds it.
        ASSERT_EQ(channel.FindDevice(), ModelTransport::DEVICE_DRIVE);
        EXPECT_EQ(Cdbs(transport.sent), std::vector<Bytes>{Cdb(0x51, {1})});
        transport.sent.clear();
        // The held device is sent nothing while its own volume reaches the bus.
        EXPECT_EQ(channel.ProbeDrives(0xFFFFFFFCu), 1u << ModelTransport::DEVICE_DRIVE);
        EXPECT_TRUE(transport.sent.empty());
        // Drives left out are not even opened.
        const int opensNow = transport.opens;
        EXPECT_EQ(channel.ProbeDrives(1u << 5), 0u);
        EXPECT_EQ(transport.opens, opensNow) << "F: has no volume: the look finds none";
        // A restricted search looks at its drive alone.
        channel.RestrictSearch(5);
        const int opensBefore = transport.opens;
        EXPECT_EQ(channel.FindDevice(), -1);
        EXPECT_EQ(transport.opens, opensBefore);
        EXPECT_EQ(channel.drive(), ModelTransport::DEVICE_DRIVE) << "a failed search leaves the device held";
        channel.RestrictSearch(core::VendorCommands::ANY_DRIVE);
        // A second search holds a new volume and closes the old one without a release.
        ASSERT_EQ(channel.FindDevice(), ModelTransport::DEVICE_DRIVE);
        EXPECT_EQ(Cdbs(transport.sent), std::vector<Bytes>{Cdb(0x51, {1})});
        EXPECT_EQ(transport.openNow(), 1u);
        transport.sent.clear();
        channel.CloseDevice();
        EXPECT_EQ(Cdbs(transport.sent), std::vector<Bytes>{Cdb(0x51, {2})});
        EXPECT_EQ(channel.drive(), -1);
        ASSERT_EQ(channel.FindDevice(), ModelTransport::DEVICE_DRIVE);
        transport.sent.clear();
    }
    EXPECT_TRUE(transport.sent.empty()) << "a channel that goes away sends nothing";
    EXPECT_EQ(transport.openNow(), 0u);
    EXPECT_EQ(transport.opens, transport.closes);
}
