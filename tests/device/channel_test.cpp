// The command channel: finding the device, closing and re-finding it, the two exchanges.
#include <windows.h>
#include <ntddscsi.h>

#include "device_fixture.h"

namespace {

// Cdb pads to ten bytes, so PROBE is 06 51 01 and seven zeros, and RELEASE differs from it in the
// third byte alone. Comparisons with CdbOf cover the padding too.
const Bytes PROBE = Cdb(0x51, {1});
const Bytes RELEASE = Cdb(0x51, {2});

// C to Z is 24 letters, the count the full-scan tests expect in openCalls.
void SetAll(VirtualDevice& device, VolumeKind kind)
{
    for (char letter = 'C'; letter <= 'Z'; ++letter)
        device.SetVolume(letter, kind);
}

}  // namespace

TEST_F(DeviceTest, NoQualifyingVolumeOpensAndClosesEveryLetterFromCToZ)
{
    SetAll(device, VolumeKind::NonUsb);
    // Must follow SetAll, which would otherwise set K back to NonUsb. K is the one volume that
    // gets as far as the probe, so the scan has to survive a refusal halfway and go on to Z.
    device.SetVolume('K', VolumeKind::RefusesProbe);
    EXPECT_EQ(channel.FindDevice(), -1);
    EXPECT_EQ(channel.GetHandle(), INVALID_HANDLE_VALUE);
    auto opens = device.openCalls();
    ASSERT_EQ(opens.size(), 24u);
    for (size_t i = 0; i < opens.size(); ++i) {
        const char letter = static_cast<char>('C' + i);
        EXPECT_EQ(opens[i].drive, letter) << "scan order";
        EXPECT_EQ(opens[i].access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE)) << letter;
        EXPECT_EQ(opens[i].share, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE)) << letter;
        EXPECT_EQ(opens[i].disposition, static_cast<DWORD>(OPEN_EXISTING)) << letter;
        EXPECT_EQ(opens[i].flags, 0u) << letter;
        // One close per letter, K included: a volume that is turned down after the probe gives its
        // handle back just like one turned down before it.
        EXPECT_EQ(device.closes(letter), 1) << letter;
    }
    EXPECT_EQ(device.openHandles(), 0);
    EXPECT_EQ(Cdbs(device.commands()), std::vector<Bytes>{PROBE}) << "only the USB volume is probed";
}

TEST(FindDevice, HoldsTheFirstUsbVolumeThatAcceptsTheProbe)
{
    const struct {
        const char* name;
        std::vector<std::pair<char, VolumeKind>> volumes;
        bool refuseProbe;
        // The drive index counted from A, so E: is 4 and Z: is 25; -1 when no volume is held.
        int expected;
    } cases[] = {
        {"E: yields its index", {{'E', VolumeKind::Device}}, false, 4},
        {"probe refused, next held", {{'D', VolumeKind::RefusesProbe}, {'F', VolumeKind::Device}}, false, 5},
        {"lower of two devices", {{'D', VolumeKind::Device}, {'H', VolumeKind::Device}}, false, 3},
        {"non-USB skipped, Z: held", {{'C', VolumeKind::NonUsb}, {'Z', VolumeKind::Device}}, false, 25},
        {"device refusing the probe", {{'E', VolumeKind::Device}}, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualDevice fresh;
        ASSERT_TRUE(fresh.Attach(GetModuleHandleA(nullptr)));
        for (const auto& [letter, kind] : c.volumes)
            fresh.SetVolume(letter, kind);
        fresh.RefuseProbe(c.refuseProbe);
        // Declared after the device, so it is destroyed first and its destructor still finds the
        // device there to take the close.
        C_USBCmd scan;
        EXPECT_EQ(scan.FindDevice(), c.expected);
        EXPECT_EQ(fresh.openHandles(), c.expected < 0 ? 0 : 1);
        for (const auto& r : fresh.commands())
            EXPECT_EQ(CdbOf(r), PROBE) << Describe(fresh.commands());
        if (c.expected < 0)
            continue;
        auto records = fresh.commands();
        ASSERT_FALSE(records.empty());
        // With D refusing and F accepting, two probes are on record; the last one belongs to F,
        // 'A' + 5, and is the one that succeeded.
        EXPECT_EQ(records.back().drive, 'A' + c.expected);
        EXPECT_TRUE(records.back().result);
        EXPECT_EQ(fresh.openCalls().back().drive, 'A' + c.expected) << "later letters are not looked at";
    }
}

TEST_F(DeviceTest, ProbeAndQueryRequestsAsSent)
{
    // E is queried and probed before F, which gives two queries and two probes; records[1] below
    // is therefore the accepted probe on F.
    device.SetVolume('E', VolumeKind::RefusesProbe);
    device.SetVolume('F', VolumeKind::Device);
    ASSERT_EQ(channel.FindDevice(), 5);
    // The device answers with a descriptor longer than 551 bytes: each query is still
    // told the buffer's true length.
    EXPECT_EQ(device.queryLengths(), (std::vector<DWORD>{551, 551}));
    auto records = device.commands();
    ASSERT_EQ(records.size(), 2u);
    const CommandRecord& probe = records[1];
    // The 32-bit SCSI_PASS_THROUGH byte by byte: length 44, target 1, a 10-byte command, 32 bytes
    // of sense, data in, 8 bytes to move, timeout 100, data at 80, sense at 48, then the command
    // in its 16-byte field.
    const uint8_t header[44] = {44, 0, 0, 0, 1, 0, 10, 32, 1, 0, 0, 0, 8, 0, 0, 0, 100, 0, 0, 0, 80, 0, 0, 0,
                                48, 0, 0, 0, 0x06, 0x51, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(probe.header, probe.header + 44), Bytes(header, header + 44));
    EXPECT_FALSE(probe.direct);
    EXPECT_EQ(probe.inLength, 44u);
    // The sense area starts at 48, past the 44-byte header, and takes 32 bytes, so the data starts
    // at 80 and 8 bytes of it end at 88. With data coming in, the request itself sends just the
    // header.
    EXPECT_EQ(probe.outLength, 88u);
}

TEST_F(DeviceTest, FindDeviceWhileHoldingClosesTheOldHandleWithoutRelease)
{
    HoldDeviceOnE();
    HANDLE first = channel.GetHandle();
    ASSERT_EQ(channel.FindDevice(), 4);
    EXPECT_NE(channel.GetHandle(), first);
    EXPECT_EQ(device.closes('E'), 1);
    EXPECT_EQ(device.openHandles(), 1);
    // The single command is the new probe; a RELEASE on the old handle would show up here as a
    // second entry.
    EXPECT_EQ(Cdbs(device.commands()), std::vector<Bytes>{PROBE});
}

TEST_F(DeviceTest, FailedScanLeavesAHeldDeviceAsItWas)
{
    HoldDeviceOnE();
    HANDLE held = channel.GetHandle();
    // The volume goes away for new opens while the channel still has its handle. The scan must not
    // give up that handle before it has found a replacement.
    device.SetVolume('E', VolumeKind::Absent);
    EXPECT_EQ(channel.FindDevice(), -1);
    EXPECT_EQ(channel.GetHandle(), held);
    EXPECT_EQ(device.openHandles(), 1);
}

TEST_F(DeviceTest, ReopenWhileTheDeviceIsAwayReleasesClosesAndScansAgain)
{
    HoldDeviceOnE();
    // The two away rounds are used up by the two ReopenDevice calls that return -1; the third call
    // finds the device.
    device.SetAwayRounds(2);
    ASSERT_TRUE(channel.RunProgram(0, 0, 0xFFE7A000));
    // Drops the commands of RunProgram, so that records[0] below is the first command ReopenDevice
    // sends.
    device.ClearRecords();

    EXPECT_EQ(channel.ReopenDevice(), -1);
    auto records = device.commands();
    ASSERT_EQ(records.size(), 1u) << Describe(records);
    EXPECT_EQ(CdbOf(records[0]), RELEASE);
    EXPECT_FALSE(records[0].result) << "the old handle outlived the device";
    EXPECT_EQ(device.closes('E'), 1);
    EXPECT_EQ(channel.GetHandle(), INVALID_HANDLE_VALUE);
    // The sleeps were last cleared in HoldDeviceOnE, so this one pause of 100 is the total for
    // RunProgram and the first ReopenDevice together.
    EXPECT_EQ(clock.sleeps(), std::vector<DWORD>{100});

    device.ClearRecords();
    EXPECT_EQ(channel.ReopenDevice(), -1);
    EXPECT_TRUE(device.commands().empty()) << "nothing is held, nothing to release";
    EXPECT_EQ(device.openCalls().size(), 24u);

    EXPECT_EQ(channel.ReopenDevice(), 4) << "back after two rounds";
    EXPECT_EQ(device.state(), DeviceState::Running);
    EXPECT_EQ(device.openHandles(), 1);
}

TEST_F(DeviceTest, CloseDevice)
{
    // Nothing has been found yet: closing an empty channel must neither send the release nor pass
    // an invalid handle to the system.
    channel.CloseDevice();
    EXPECT_TRUE(device.commands().empty());
    EXPECT_EQ(device.badCloses(), 0);

    HoldDeviceOnE();
    // Fails the next command, which is the release sent by CloseDevice.
    device.FailNthCommand(1);
    channel.CloseDevice();
    EXPECT_EQ(Cdbs(device.commands()), std::vector<Bytes>{RELEASE});
    EXPECT_EQ(device.closes('E'), 1) << "closed although the release failed";
    EXPECT_EQ(channel.GetHandle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(channel.ReopenDevice(), 4) << "the channel is empty again";
}

TEST_F(DeviceTest, DestructorClosesWithoutCommand)
{
    device.SetVolume('E', VolumeKind::Device);
    {
        C_USBCmd owner;
        ASSERT_EQ(owner.FindDevice(), 4);
        // Cleared inside the scope, after the probe, so whatever is recorded below comes from the
        // destructor. The fixture's own channel holds nothing here and cannot add to the counts.
        device.ClearRecords();
    }
    EXPECT_TRUE(device.commands().empty());
    EXPECT_EQ(device.closes('E'), 1);
    EXPECT_EQ(device.openHandles(), 0);
}

TEST_F(DeviceTest, ExchangesRefuseBadArgumentsWithoutSending)
{
    HoldDeviceOnE();
    HANDLE h = channel.GetHandle();
    BYTE data[2048] = {};
    const Bytes cdb = Cdb(0x51, {3});
    const struct {
        const char* name;
        HANDLE handle;
        int direction;
        void* data;
        DWORD length;
        // Set for the 513-byte case: that limit belongs to the buffered exchange, while the direct
        // one takes 2048 bytes in DirectTransfers, so it is not tried with this case.
        bool bufferedOnly;
    } cases[] = {
        {"direction 2", h, 2, data, 8, false},
        {"direction -1", h, -1, data, 8, false},
        {"null buffer", h, 1, nullptr, 8, false},
        {"invalid handle", INVALID_HANDLE_VALUE, 1, data, 8, false},
        {"null handle", nullptr, 1, data, 8, false},
        {"longer than the data area", h, 1, data, 513, true},
    };
    for (const auto& c : cases) {
        // 77 is a marker: a refused call must leave the caller's count untouched, not set it to
        // zero.
        DWORD moved = 77;
        EXPECT_FALSE(channel.SendCommand(c.handle, cdb.data(), c.direction, c.data, c.length, &moved)) << c.name;
        if (!c.bufferedOnly) {
            EXPECT_FALSE(channel.SendCommandDirect(c.handle, cdb.data(), c.direction, c.data, c.length, &moved))
                << c.name;
        }
        EXPECT_EQ(moved, 77u) << c.name;
    }
    EXPECT_TRUE(device.commands().empty()) << Describe(device.commands());
}

TEST_F(DeviceTest, BufferedAnswers)
{
    HoldDeviceOnE();
    const Bytes cdb = Cdb(0x51, {3});
    const struct {
        const char* name;
        uint32_t shortBytes;  // 0: a full answer
        uint8_t status;
        BOOL expected;
        DWORD moved;
    } cases[] = {
        {"full", 0, 0, TRUE, 8},
        {"short", 5, 0, TRUE, 5},
        {"longer than asked", 9, 0, FALSE, 0},
        {"bad SCSI status", 0, 2, FALSE, 0},
    };
    for (const auto& c : cases) {
        // Faults stay set until cleared, so a short count from one case would otherwise carry over
        // into the next.
        device.ClearFaults();
        if (c.shortBytes)
            device.AnswerShort(0x51, c.shortBytes);
        device.AnswerStatus(0x51, c.status);
        BYTE answer[8];
        // The 0xEE fill shows which bytes were written. With a count of 5, bytes 0 to 4 hold the
        // answer and 5 to 7 keep 0xEE; a failed exchange leaves the whole buffer at 0xEE.
        std::memset(answer, 0xEE, sizeof(answer));
        DWORD moved = 0;
        EXPECT_EQ(channel.SendCommand(channel.GetHandle(), cdb.data(), 1, answer, 8, &moved), c.expected) << c.name;
        EXPECT_EQ(moved, c.moved) << c.name;
        const Bytes expected = {0x06, 0x51, 0x00, 0x03, 0, 0, 0, 0};
        for (DWORD i = 0; i < 8; ++i)
            EXPECT_EQ(answer[i], i < c.moved ? expected[i] : 0xEE) << c.name << " byte " << i;
    }
}

TEST_F(DeviceTest, BufferedDataOutSendsItsData)
{
    HoldDeviceOnE();
    const Bytes cdb = Cdb(0x51, {3});
    BYTE data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DWORD moved = 0;
    ASSERT_TRUE(channel.SendCommand(channel.GetHandle(), cdb.data(), 0, data, 8, &moved));
    auto records = device.commands();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].data, Bytes(data, data + 8));
    // Data out travels inside the request, so the input covers header, sense area and data, 80 + 8
    // = 88, where the probe sends 44.
    EXPECT_EQ(records[0].inLength, 88u);
    EXPECT_EQ(records[0].outLength, 88u);
}

TEST_F(DeviceTest, DirectTransfers)
{
    HoldDeviceOnE();
    const Bytes cdb = Cdb(0x71, {0x00, 0x08});
    alignas(64) BYTE block[2048];
    // A short count is the caller's to judge; a status other than GOOD fails the
    // exchange whatever count comes with it, and the count is not written.
    const struct {
        uint32_t shortBytes;
        uint8_t status;
        BOOL result;
        // 77 means the count was not written. The last case pairs a short count with a bad status
        // to show that the status decides.
        DWORD moved;
    } cases[] = {{0, 0, TRUE, 2048}, {1000, 0, TRUE, 1000}, {0, 2, FALSE, 77}, {1000, 2, FALSE, 77}};
    for (const auto& c : cases) {
        device.ClearFaults();
        if (c.shortBytes)
            device.AnswerShort(0x71, c.shortBytes);
        device.AnswerStatus(0x71, c.status);
        DWORD moved = 77;
        EXPECT_EQ(channel.SendCommandDirect(channel.GetHandle(), cdb.data(), 1, block, 2048, &moved), c.result)
            << "status " << int(c.status);
        EXPECT_EQ(moved, c.moved);
    }
    auto records = device.commands();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(records[0].direct);
    // 48 + 32 = 80: header and sense area, with no room for data, because the header carries the
    // address of the caller's block instead.
    EXPECT_EQ(records[0].inLength, 80u);
    EXPECT_EQ(records[0].outLength, 80u);
    const CommandRecord& r = records[0];
    DWORD dataBuffer = 0;
    // Offset 20 is DataBuffer in the 32-bit direct header, the place where the buffered header has
    // the data offset 80. The four-byte copy and the cast to DWORD below both rely on 32-bit
    // pointers.
    std::memcpy(&dataBuffer, r.header + 20, 4);
    EXPECT_EQ(dataBuffer, reinterpret_cast<DWORD>(block)) << "the data moves in place";
    EXPECT_EQ(r.header[4], 1) << "TargetId";
    EXPECT_EQ(r.header[7], 32) << "SenseInfoLength";
    EXPECT_EQ(r.header[16], 100) << "TimeOutValue";
    EXPECT_EQ(r.header[24], 48) << "SenseInfoOffset";

    // Here the request itself fails, unlike the status cases above; the count must again stay as
    // the caller set it.
    device.FailNthCommand(1);
    DWORD moved = 5;
    EXPECT_FALSE(channel.SendCommandDirect(channel.GetHandle(), cdb.data(), 1, block, 2048, &moved));
    EXPECT_EQ(moved, 5u);
}

TEST_F(DeviceTest, QueryDeviceDescriptorRefusesBadArguments)
{
    device.SetVolume('E', VolumeKind::Device);
    BYTE descriptor[551] = {};
    // Bytes 4 and 5 are the low half of the descriptor's Size field: 0x27 + 0x02 * 256 = 551, the
    // size of the array.
    descriptor[4] = 0x27;
    descriptor[5] = 0x02;
    EXPECT_FALSE(channel.QueryDeviceDescriptor(INVALID_HANDLE_VALUE, descriptor));
    EXPECT_FALSE(channel.QueryDeviceDescriptor(nullptr, descriptor));
    ASSERT_EQ(channel.FindDevice(), 4);
    // FindDevice has already queried E, so the count is reset for the zero below to speak for the
    // null-buffer call alone.
    device.ClearRecords();
    EXPECT_FALSE(channel.QueryDeviceDescriptor(channel.GetHandle(), nullptr));
    EXPECT_EQ(device.queries('E'), 0);
    EXPECT_TRUE(channel.QueryDeviceDescriptor(channel.GetHandle(), descriptor));
    // BusType lies at offset 28 of STORAGE_DEVICE_DESCRIPTOR, and 7 is BusTypeUsb.
    EXPECT_EQ(descriptor[28], 7) << "BusType";
}
