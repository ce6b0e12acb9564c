// The vendor command set: the exact commands of each operation and their answers' checks.
#include <windows.h>

#include "device_fixture.h"
#include "harness/temp_dir.h"

namespace {

// Read low byte first, 00 08 is 0x0800 = 2048, the size of one block. The number is part of the
// command, so a shorter last block is still asked for with these same bytes.
const Bytes READ_BLOCK = Cdb(0x71, {0x00, 0x08});
const Bytes WRITE_BLOCK = Cdb(0x72, {0x00, 0x08});

// The address goes out low byte first: 0xFFE7A000 becomes 00 A0 E7 FF.
Bytes SetAddress(uint32_t a)
{
    return Cdb(0x55, {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)});
}

}  // namespace

// The address is sent once and the device moves it on itself, so a read of n blocks is n + 1
// commands. The length is rounded up to whole blocks on the wire, while the returned count stays
// the length asked for.
TEST_F(DeviceTest, ReadBlocksSendsOneAddressThenWholeBlocks)
{
    HoldDeviceOnE();
    const uint32_t address = 0x20000;
    const Bytes memory = PatternBytes(3 * 2048, 5);
    // Blocks are the length divided by 2048, rounded up: 5000 is 2 * 2048 + 904, so three blocks,
    // and a single byte still costs a whole one.
    const struct {
        DWORD length;
        DWORD blocks;
    } cases[] = {{4096, 2}, {5000, 3}, {1, 1}, {2048, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        device.ClearRecords();
        // Write the memory through the loader itself, then read it back.
        ASSERT_TRUE(channel.WriteBlocks(const_cast<uint8_t*>(memory.data()), 3 * 2048, address, nullptr));
        // Drops the set-address and write commands of the preparation, so that the comparison
        // below sees the read alone.
        device.ClearRecords();
        // One block more than the longest read fills, so that buffer[filled] is still inside the
        // array when three blocks have landed.
        alignas(64) static BYTE buffer[4 * 2048];
        // The buffer is static and keeps the bytes of the round before; without a new fill the
        // check past the last block would look at old data.
        std::memset(buffer, 0xCC, sizeof(buffer));
        DWORD count = 0;
        ASSERT_TRUE(channel.ReadBlocks(buffer, c.length, address, &count));
        EXPECT_EQ(count, c.length) << "full blocks report only the length asked for";
        std::vector<Bytes> expected{SetAddress(address)};
        expected.insert(expected.end(), c.blocks, READ_BLOCK);
        auto records = device.commands();
        EXPECT_EQ(Cdbs(records), expected) << Describe(records);
        // Record 0 is the set-address, so block k is record 1 + k.
        for (DWORD k = 0; k < c.blocks; ++k) {
            EXPECT_TRUE(records[1 + k].direct);
            // Direction 1 is SCSI_IOCTL_DATA_IN, from the device to the host; 0 is
            // SCSI_IOCTL_DATA_OUT.
            EXPECT_EQ(records[1 + k].direction, 1);
            EXPECT_EQ(records[1 + k].length, 2048u);
        }
        // The last block arrives whole, so a caller's buffer needs room for the rounded length:
        // asking for 5000 bytes changes 6144.
        const DWORD filled = c.blocks * 2048;
        EXPECT_EQ(Bytes(buffer, buffer + filled), Bytes(memory.begin(), memory.begin() + filled))
            << "blocks land at offsets 0, 2048, 4096";
        EXPECT_EQ(buffer[filled], 0xCC) << "nothing past the last block";
    }
}

TEST_F(DeviceTest, WriteBlocksSendsTheWholeLastBlock)
{
    HoldDeviceOnE();
    // Although 100 bytes are written, the buffer has to hold a whole block, because the command
    // takes 2048 bytes from it.
    Bytes buffer = PatternBytes(2048, 9);
    DWORD count = 0;
    ASSERT_TRUE(channel.WriteBlocks(buffer.data(), 100, 0xFFE7A000, &count));
    EXPECT_EQ(count, 100u);
    auto records = device.commands();
    // An ASSERT, since the lines below index records[1].
    ASSERT_EQ(Cdbs(records), (std::vector<Bytes>{SetAddress(0xFFE7A000), WRITE_BLOCK})) << Describe(records);
    EXPECT_EQ(records[1].direction, 0);
    EXPECT_EQ(records[1].data, buffer) << "the 100 bytes and the 1948 behind them";
    EXPECT_EQ(device.Memory(0xFFE7A000, 2048), buffer);
}

TEST_F(DeviceTest, FailingBlockStopsTheRunAndLeavesTheCount)
{
    HoldDeviceOnE();
    Bytes buffer = PatternBytes(3 * 2048, 4);
    device.FailNthCommand(3);  // set-address, first block, second block
    // A marker that no transfer here could report: if it is still there afterwards, the failing
    // call did not touch the caller's count.
    DWORD count = 0xDEAD;
    EXPECT_FALSE(channel.WriteBlocks(buffer.data(), 3 * 2048, 0x4000, &count));
    EXPECT_EQ(count, 0xDEADu);
    EXPECT_EQ(device.commands().size(), 3u) << "the third block is not sent";
    // There is no rollback: the first block stays in the device's memory. The second would have
    // begun at 0x4000 + 2048 = 0x4800, which still reads zero.
    EXPECT_EQ(device.Memory(0x4000, 2048), Bytes(buffer.begin(), buffer.begin() + 2048));
    EXPECT_EQ(device.Memory(0x4800, 16), Bytes(16, 0));
}

// Every command must move its whole share: 2048 bytes, or what is left of the length
// for the last one. A short first command is not hidden by a full second one.
TEST_F(DeviceTest, EachBlockCommandMovesItsWholeShare)
{
    HoldDeviceOnE();
    alignas(64) static BYTE buffer[2 * 2048];
    // An answer passes when it is at least the command's share and at most 2048. With length 2049
    // the shares are 2048 and 1; both commands answer 2048, so both pass and three commands are
    // sent. With length 3000 and answers of 1500 the first share of 2048 is already missed, so the
    // run stops after two.
    const struct {
        DWORD length;
        uint32_t shortBytes;  // every read block answers with this count
        BOOL result;
        size_t commands;      // set-address and the block commands sent
    } cases[] = {
        {4096, 1500, FALSE, 2},        // the first block is short: the second is not sent
        {3000, 1500, FALSE, 2},        // hidden before by the sum 3000 = the length
        {3000, 2047, FALSE, 2},
        {2049, 2048, TRUE, 3},
        {1000, 1000, TRUE, 2},         // a last share of 1000 is whole with 1000 bytes
        {1000, 999, FALSE, 2},
        {2048, 2049, FALSE, 2},        // more than a block: the device's count is wrong
        {4096, 0xFFFFF000u, FALSE, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + ", blocks answer " + std::to_string(c.shortBytes));
        // AnswerShort stays in force until it is cleared, so the faults of the previous row go
        // first.
        device.ClearFaults();
        device.ClearRecords();
        device.AnswerShort(0x71, c.shortBytes);
        DWORD count = 0xDEAD;
        EXPECT_EQ(channel.ReadBlocks(buffer, c.length, 0, &count), c.result);
        EXPECT_EQ(count, c.result ? c.length : 0xDEADu);
        EXPECT_EQ(device.commands().size(), c.commands) << Describe(device.commands());
        const C_USBFailure& failure = channel.LastFailure();
        // Passing rows follow failing ones on the same channel, so this also shows that a success
        // resets the recorded fault to None.
        EXPECT_EQ(failure.fault, c.result ? DeviceFault::None : DeviceFault::Short);
        if (!c.result) {
            EXPECT_EQ(failure.command, 0x71);
            EXPECT_EQ(failure.moved, c.shortBytes);
            // In the failing rows it is the first block that falls short, so the expected share is
            // the first one: 2048 for length 3000, but 1000 for length 1000.
            EXPECT_EQ(failure.expected, std::min<DWORD>(c.length, 2048));
        }
    }
}

// RunProgram and SelectArea(1) depend on an address set just before, so a failed set-address has
// to stop them: the second command would otherwise act on an old address. The options and the area
// number travel as their low byte, 0x1FF as FF. The choice to send an address looks at the whole
// area value, so 0x101 sends area byte 1 without one.
TEST_F(DeviceTest, SecondCommandOnlyAfterTheAddress)
{
    const struct {
        const char* name;
        BOOL (*call)(C_USBCmd&);
        std::vector<Bytes> sent;
    } cases[] = {
        {"RunProgram", [](C_USBCmd& c) { return c.RunProgram(0, 0, 0xFFE7A000); },
         {SetAddress(0xFFE7A000), Cdb(0x60, {0, 0})}},
        {"RunProgram options' low bytes", [](C_USBCmd& c) { return c.RunProgram(0x1FF, 0x102, 0x10); },
         {SetAddress(0x10), Cdb(0x60, {0xFF, 0x02})}},
        {"SelectArea 0", [](C_USBCmd& c) { return c.SelectArea(0, 0x1000); }, {Cdb(0x62, {0})}},
        {"SelectArea 1", [](C_USBCmd& c) { return c.SelectArea(1, 0x1000); },
         {SetAddress(0x1000), Cdb(0x62, {1})}},
        {"SelectArea 0x101", [](C_USBCmd& c) { return c.SelectArea(0x101, 7); }, {Cdb(0x62, {1})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a device and a channel of its own, so that none starts from the state the
        // row before left behind.
        VirtualDevice fresh;
        ASSERT_TRUE(fresh.Attach(GetModuleHandleA(nullptr)));
        fresh.SetVolume('E', VolumeKind::Device);
        fresh.SetState(DeviceState::Running);
        C_USBCmd one;
        // Drives are counted from A = 0, so E is 4.
        ASSERT_EQ(one.FindDevice(), 4);
        fresh.ClearRecords();
        EXPECT_TRUE(c.call(one));
        EXPECT_EQ(Cdbs(fresh.commands()), c.sent) << Describe(fresh.commands());
        // A row with one command has no set-address that could fail.
        if (c.sent.size() < 2)
            continue;
        fresh.ClearRecords();
        // The count starts at this call, so 1 is the next command, the set-address, whatever was
        // sent earlier.
        fresh.FailNthCommand(1);
        EXPECT_FALSE(c.call(one));
        EXPECT_EQ(fresh.commands().size(), 1u) << "nothing after a failed set-address";
    }
}

// Before HoldDeviceOnE the channel has no device, and the calls fail without sending a command;
// EndTransfer still returns TRUE. After it a device is held, so the two refusals there come from
// the null buffer and the zero length.
TEST_F(DeviceTest, NothingIsSentWithoutADevice)
{
    BYTE buffer[2048] = {};
    DWORD count = 0;
    EXPECT_FALSE(channel.ReadBlocks(buffer, 2048, 0, &count));
    EXPECT_FALSE(channel.WriteBlocks(buffer, 2048, 0, &count));
    EXPECT_FALSE(channel.RunProgram(0, 0, 0));
    EXPECT_FALSE(channel.SelectArea(1, 0));
    EXPECT_FALSE(channel.EraseFlash());
    EXPECT_FALSE(channel.CheckDevice());
    EXPECT_TRUE(channel.EndTransfer());
    HoldDeviceOnE();
    EXPECT_FALSE(channel.ReadBlocks(nullptr, 2048, 0, &count));
    EXPECT_FALSE(channel.WriteBlocks(buffer, 0, 0, &count));
    EXPECT_TRUE(device.commands().empty()) << Describe(device.commands());
}

// The erase is one 0x53 command followed by 0x56 polls. The first two answer bytes must echo 06
// and the command; the third is the status, where 1 means busy and leads to another poll, 0 ends
// in success and another value such as 2 ends in failure. After 1000 busy answers the call gives
// up.
TEST_F(DeviceTest, EraseFlash)
{
    const uint8_t wrongEraseEcho[8] = {0x06, 0x52};
    const uint8_t wrongStatusEcho[8] = {0x06, 0x51};
    // The echo is right here, so it is the status byte 2 alone that makes the call fail, and it
    // does so without a second poll.
    const uint8_t status2[8] = {0x06, 0x56, 0x02};
    const struct {
        const char* name;
        int busyPolls;
        bool stayBusy;
        const uint8_t* answer;  // replaces the answer of `command`
        uint8_t command;
        // With 2, just the echo bytes arrive and the status byte stays 0. That reads as done, so
        // the call succeeds on the first poll although the device is set to be busy for three.
        uint32_t shortStatus;   // bytes of each status answer (0: all 8)
        BOOL expected;
        size_t polls;
    } cases[] = {
        {"busy, busy, done", 2, false, nullptr, 0, 0, TRUE, 3},
        {"done at once", 0, false, nullptr, 0, 0, TRUE, 1},
        {"status 2", 0, false, status2, 0x56, 0, FALSE, 1},
        {"wrong erase echo", 0, false, wrongEraseEcho, 0x53, 0, FALSE, 0},
        {"wrong status echo", 0, false, wrongStatusEcho, 0x56, 0, FALSE, 1},
        {"status byte not sent reads done", 3, false, nullptr, 0, 2, TRUE, 1},
        {"1000 busy answers", 0, true, nullptr, 0, 0, FALSE, 1000},
    };
    HoldDeviceOnE(DeviceState::Running);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one device, and replaced or shortened answers would carry over into the
        // next row.
        device.ClearFaults();
        device.ClearRecords();
        // The waits are compared as a whole list below, so those of the last row must be gone.
        clock.ClearSleeps();
        device.SetEraseBusyPolls(c.busyPolls);
        device.StayBusy(c.stayBusy);
        if (c.answer) {
            uint8_t answer[8];
            std::memcpy(answer, c.answer, 8);
            device.AnswerWith(c.command, answer);
        }
        if (c.shortStatus)
            device.AnswerShort(0x56, c.shortStatus);
        EXPECT_EQ(channel.EraseFlash(), c.expected);
        auto records = device.commands();
        // One erase command and the polls. A wrong erase echo gives 1 + 0, as polling does not
        // start at all.
        ASSERT_EQ(records.size(), 1 + c.polls);
        EXPECT_EQ(CdbOf(records[0]), Cdb(0x53));
        for (size_t i = 1; i < records.size(); ++i)
            ASSERT_EQ(CdbOf(records[i]), Cdb(0x56)) << i;
        // In a successful row the last poll answers done and has no wait after it: three polls
        // make two waits of 100 ms. The failing rows wait not at all, except the one that stays
        // busy, where all 1000 answers are followed by a wait.
        const size_t busy = c.stayBusy ? 1000 : (c.expected ? c.polls - 1 : 0);
        EXPECT_EQ(clock.sleeps(), std::vector<DWORD>(busy, 100)) << "a wait after each busy answer only";
    }
}

// Both areas are filled first, so the test shows that area 1 reads 0xFF afterwards and that area 0
// keeps its bytes.
TEST_F(DeviceTest, EraseClearsAreaOne)
{
    HoldDeviceOnE(DeviceState::Running);
    device.WriteArea(1, 0, Bytes(512, 0x11));
    device.WriteArea(0, 0, Bytes(512, 0x22));
    device.SetEraseBusyPolls(1);
    ASSERT_TRUE(channel.EraseFlash());
    EXPECT_EQ(device.Area(1, 0, 512), Bytes(512, 0xFF));
    EXPECT_EQ(device.Area(0, 0, 512), Bytes(512, 0x22));
}

// The answer must be exactly 8 bytes long and begin with 06 51. The 7 and 9 byte rows leave the
// echo intact, so there the count alone decides.
TEST_F(DeviceTest, CheckDevice)
{
    const uint8_t wrongEcho[8] = {0x06, 0x52};
    const struct {
        const char* name;
        uint32_t shortBytes;
        const uint8_t* answer;
        BOOL expected;
    } cases[] = {
        {"8 bytes, 06 51", 0, nullptr, TRUE},
        {"7 bytes", 7, nullptr, FALSE},
        {"9 bytes claimed", 9, nullptr, FALSE},
        {"06 52", 0, wrongEcho, FALSE},
    };
    HoldDeviceOnE();
    for (const auto& c : cases) {
        device.ClearFaults();
        device.ClearRecords();
        if (c.shortBytes)
            device.AnswerShort(0x51, c.shortBytes);
        if (c.answer) {
            uint8_t answer[8];
            std::memcpy(answer, c.answer, 8);
            device.AnswerWith(0x51, answer);
        }
        EXPECT_EQ(channel.CheckDevice(), c.expected) << c.name;
        // One command in the failing rows too: a bad answer is not asked for again.
        EXPECT_EQ(Cdbs(device.commands()), std::vector<Bytes>{Cdb(0x51, {3})}) << c.name;
    }
}

// The result does not depend on the command: it fails here, yet the call returns TRUE and the
// channel keeps its handle.
TEST_F(DeviceTest, EndTransferIsAlwaysTrue)
{
    HoldDeviceOnE();
    device.FailNthCommand(1);
    EXPECT_TRUE(channel.EndTransfer());
    EXPECT_EQ(Cdbs(device.commands()), std::vector<Bytes>{Cdb(0x51, {4})});
    EXPECT_NE(channel.GetHandle(), INVALID_HANDLE_VALUE) << "a failed command leaves the handle held";
}

// The whole path of a job: the program goes into memory, is started, the device drops off the bus
// and returns, and then the same block commands write to an area instead of memory. The address
// changes its meaning on the way, from a byte in memory to a sector counted from the area's base.
TEST_F(DeviceTest, LoadedProgramServesTheAreasAfterItReturns)
{
    HoldDeviceOnE();
    // One look finds no device, which is why the first ReopenDevice returns -1 and the second
    // returns drive 4.
    device.SetAwayRounds(1);
    Bytes program = PatternBytes(4096, 1);
    DWORD count = 0;
    ASSERT_TRUE(channel.WriteBlocks(program.data(), 4096, 0xFFE7A000, &count));
    ASSERT_TRUE(channel.RunProgram(0, 0, 0xFFE7A000));
    EXPECT_EQ(channel.ReopenDevice(), -1);
    ASSERT_EQ(channel.ReopenDevice(), 4);
    ASSERT_TRUE(channel.SelectArea(1, 0x1000));
    ASSERT_TRUE(channel.CheckDevice());
    Bytes image = PatternBytes(4096, 2);
    ASSERT_TRUE(channel.WriteBlocks(image.data(), 4096, 8, &count));
    // Base sector 0x1000 plus address 8 is sector 0x1008, so the image starts at byte 0x1008 * 512
    // = 0x201000.
    EXPECT_EQ(device.Area(1, (0x1000 + 8) * 512ull, 4096), image);
    // The area write left the loaded program as it was, so memory and areas are separate stores.
    EXPECT_EQ(device.Memory(0xFFE7A000, 4096), program);
}
