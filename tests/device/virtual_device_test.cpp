// The virtual device as the code under test meets it, through raw Win32 calls of this
// program (whose own import table it patches).
#include <gtest/gtest.h>

#include <windows.h>
#include <ntddscsi.h>
#include <winioctl.h>

#include <cstring>

#include "fake_clock.h"
#include "framework/handle.h"
#include "harness/temp_dir.h"
#include "virtual_device.h"

namespace {

// The letter replaces the X at index 4 of \\?\X:. There is no backslash behind the colon, so the
// path names the volume itself and not its root folder.
HANDLE OpenVolume(char letter)
{
    char path[] = "\\\\?\\X:";
    path[4] = letter;
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// The buffer of a pass-through call, with header, sense and data in one piece. In a 32-bit build
// the header is 44 bytes, so the data starts at 44 + 4 + 32 = 80, and a length of 88 covers the
// header and 8 data bytes.
struct Buffered {
    SCSI_PASS_THROUGH header;
    ULONG reserved;
    UCHAR sense[32];
    UCHAR data[512];
};

// One buffered exchange with an 8-byte answer; returns DeviceIoControl's result.
BOOL Short(HANDLE h, uint8_t command, uint32_t parameter, uint8_t* answer = nullptr, DWORD* moved = nullptr,
           UCHAR* status = nullptr)
{
    Buffered r = {};
    r.header.Length = sizeof(SCSI_PASS_THROUGH);
    r.header.CdbLength = 10;
    r.header.DataIn = SCSI_IOCTL_DATA_IN;
    r.header.DataTransferLength = 8;
    r.header.DataBufferOffset = offsetof(Buffered, data);
    r.header.Cdb[0] = 0x06;
    r.header.Cdb[1] = command;
    // The parameter fills command bytes 2 to 5, low byte first, so 0x100 becomes 00 01 00 00.
    // Commands that take one small number, such as the area of 0x62, find it in byte 2.
    std::memcpy(r.header.Cdb + 2, &parameter, 4);
    DWORD returned = 0;
    // The input is the header alone, since nothing is sent to the device; the output length of 88
    // makes room for the 8 answer bytes at offset 80. TRUE tells that the exchange took place, not
    // that the command went well: that is in ScsiStatus and in the returned length.
    BOOL ok = DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, &r, sizeof(SCSI_PASS_THROUGH), &r, 88, &returned, nullptr);
    if (answer)
        std::memcpy(answer, r.data, 8);
    // The call overwrites DataTransferLength with the number of bytes that really moved.
    if (moved)
        *moved = r.header.DataTransferLength;
    if (status)
        *status = r.header.ScsiStatus;
    return ok;
}

// A block exchange whose request points at the caller's data instead of carrying it. Command 0x71
// reads and other commands write. The command bytes name 2048 bytes whatever the length, so
// callers pass 2048; the count comes back through moved, even after a failure.
BOOL Block(HANDLE h, uint8_t command, void* data, DWORD length, DWORD* moved)
{
    SCSI_PASS_THROUGH_DIRECT r = {};
    r.Length = sizeof(r);
    r.CdbLength = 10;
    r.DataIn = command == 0x71 ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_OUT;
    r.DataTransferLength = length;
    r.DataBuffer = data;
    r.Cdb[0] = 0x06;
    r.Cdb[1] = command;
    r.Cdb[3] = 0x08;
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, &r, sizeof(r), &r, sizeof(r), &returned, nullptr);
    *moved = r.DataTransferLength;
    return ok;
}

// A zeroed query asks for the standard device descriptor, as both of its enum fields have that
// meaning at 0. A failed query gives 0xFFFFFFFF, which is no bus type.
DWORD BusType(HANDLE h)
{
    STORAGE_PROPERTY_QUERY query = {};
    BYTE descriptor[551] = {};
    DWORD returned = 0;
    if (!DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), descriptor, sizeof(descriptor),
                         &returned, nullptr))
        return 0xFFFFFFFF;
    return reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(descriptor)->BusType;
}

// The fatal check in SetUp matters: if attaching failed and the test body still ran, its
// CreateFile calls would reach the real drives of the machine.
class VirtualDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device.Attach(GetModuleHandleA(nullptr))); }
    VirtualDevice device;
};

}  // namespace

// The bus numbers are those of Windows, 7 for USB and 11 for SATA. E is on USB but refuses the
// probe, so the bus type alone does not identify the device. C was not set up and does not open.
TEST_F(VirtualDeviceTest, VolumesByKind)
{
    device.SetVolume('D', VolumeKind::NonUsb);
    device.SetVolume('E', VolumeKind::RefusesProbe);
    device.SetVolume('F', VolumeKind::Device);
    const struct {
        char letter;
        bool opens;
        DWORD bus;
        bool probe;
    } cases[] = {{'C', false, 0, false}, {'D', true, 11, false}, {'E', true, 7, false}, {'F', true, 7, true}};
    for (const auto& c : cases) {
        HANDLE h = OpenVolume(c.letter);
        ASSERT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.letter;
        if (!c.opens)
            continue;
        EXPECT_EQ(BusType(h), c.bus) << c.letter;
        EXPECT_EQ(Short(h, 0x51, 1), c.probe ? TRUE : FALSE) << c.letter;
        // Raw, not through an owner: the device's answer to each close is what is checked.
        EXPECT_TRUE(CloseHandle(h));
        EXPECT_FALSE(CloseHandle(h)) << "a second close of " << c.letter;
    }
    EXPECT_EQ(device.openHandles(), 0);
    // Three of the four letters open, and the second close of each is counted here.
    EXPECT_EQ(device.badCloses(), 3);
    EXPECT_EQ(device.opens('D'), 1);
    EXPECT_EQ(device.closes('F'), 1);
}

// Calls on an ordinary file go to the real system and leave no trace in the device's open and
// close records.
TEST_F(VirtualDeviceTest, OtherPathsPassThrough)
{
    std::string dir = NewTempDir("vd");
    std::string file = dir + "plain.bin";
    ASSERT_TRUE(WriteFileBytes(file, {1, 2, 3}));
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(device.openCalls().empty());
    EXPECT_EQ(device.badCloses(), 0);
}

// The life of a loaded program: its block goes to memory, the run command records the start
// address and sends the device away, two opens fail, and the third finds it running the program.
TEST_F(VirtualDeviceTest, LoaderRunsProgramAndComesBackAfterRounds)
{
    device.SetVolume('G', VolumeKind::Device);
    device.SetAwayRounds(2);
    HANDLE h = OpenVolume('G');
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> program = PatternBytes(2048, 7);
    DWORD moved = 0;
    ASSERT_TRUE(Short(h, 0x55, 0xFFE7A000));
    ASSERT_TRUE(Block(h, 0x72, program.data(), 2048, &moved));
    EXPECT_EQ(moved, 2048u);
    EXPECT_EQ(device.Memory(0xFFE7A000, 2048), program);
    // The block write moved the address on by 2048, so it is set again before the run command
    // takes it as the start.
    ASSERT_TRUE(Short(h, 0x55, 0xFFE7A000));
    ASSERT_TRUE(Short(h, 0x60, 0));
    EXPECT_EQ(device.state(), DeviceState::Away);
    EXPECT_EQ(device.programAddress(), 0xFFE7A000u);
    EXPECT_FALSE(Short(h, 0x51, 3)) << "the old handle outlives the device";
    EXPECT_EQ(OpenVolume('G'), INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenVolume('G'), INVALID_HANDLE_VALUE);
    HANDLE back = OpenVolume('G');
    ASSERT_NE(back, INVALID_HANDLE_VALUE);
    EXPECT_EQ(device.state(), DeviceState::Running);
    EXPECT_TRUE(Short(back, 0x51, 3));
    // The old handle can no longer exchange commands but is still open, and closing it succeeds.
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(CloseHandle(back));
}

TEST_F(VirtualDeviceTest, AreasInSectorsFromTheirBase)
{
    device.SetVolume('E', VolumeKind::Device);
    device.SetState(DeviceState::Running);
    HANDLE h = OpenVolume('E');
    const CHandle owned(h);
    std::vector<uint8_t> a = PatternBytes(2048, 1), b = PatternBytes(2048, 2), read(2048);
    DWORD moved = 0;
    ASSERT_TRUE(Short(h, 0x55, 0x100));  // area 1's base sector
    ASSERT_TRUE(Short(h, 0x62, 1));
    ASSERT_TRUE(Short(h, 0x55, 2));
    ASSERT_TRUE(Block(h, 0x72, a.data(), 2048, &moved));
    ASSERT_TRUE(Block(h, 0x72, b.data(), 2048, &moved));
    EXPECT_EQ(device.Area(1, (0x100 + 2) * 512, 2048), a);
    EXPECT_EQ(device.Area(1, (0x100 + 6) * 512, 2048), b);
    EXPECT_EQ(device.Area(1, 0, 16), std::vector<uint8_t>(16, 0xFF)) << "unwritten bytes read erased";
    ASSERT_TRUE(Short(h, 0x62, 0));
    ASSERT_TRUE(Short(h, 0x55, 6));
    ASSERT_TRUE(Block(h, 0x71, read.data(), 2048, &moved));
    EXPECT_EQ(read, std::vector<uint8_t>(2048, 0xFF)) << "area 0 has base 0 and is another file";

    device.SetEraseBusyPolls(2);
    uint8_t answer[8];
    ASSERT_TRUE(Short(h, 0x53, 0, answer));
    EXPECT_EQ(answer[1], 0x53);
    for (uint8_t expected : {1, 1, 0}) {
        ASSERT_TRUE(Short(h, 0x56, 0, answer));
        EXPECT_EQ(answer[2], expected);
    }
    EXPECT_EQ(device.Area(1, (0x100 + 2) * 512, 2048), std::vector<uint8_t>(2048, 0xFF));
}

// A device found anew (the probe) has no area selected: a second job's boot loader goes
// into memory again, not into the area the last job used. Blocks beyond an area's 4 GiB
// are refused rather than growing its file.
TEST_F(VirtualDeviceTest, ProbeClearsTheAreaAndAreasEndAtFourGiB)
{
    device.SetVolume('E', VolumeKind::Device);
    device.SetState(DeviceState::Running);
    HANDLE h = OpenVolume('E');
    const CHandle owned(h);
    std::vector<uint8_t> program = PatternBytes(2048, 5);
    DWORD moved = 0;
    UCHAR status = 0;
    ASSERT_TRUE(Short(h, 0x55, 0));
    ASSERT_TRUE(Short(h, 0x62, 1));
    ASSERT_TRUE(Short(h, 0x55, 0x800000));  // sector 8 Mi: byte 4 GiB of area 1
    EXPECT_TRUE(Block(h, 0x72, program.data(), 2048, &moved));
    EXPECT_EQ(moved, 0u) << "nothing is written beyond the area";

    ASSERT_TRUE(Short(h, 0x51, 1, nullptr, nullptr, &status));  // the probe of a new job
    ASSERT_TRUE(Short(h, 0x55, 0xFFE7A000));
    ASSERT_TRUE(Block(h, 0x72, program.data(), 2048, &moved));
    EXPECT_EQ(moved, 2048u);
    EXPECT_EQ(device.Memory(0xFFE7A000, 2048), program);
}

TEST_F(VirtualDeviceTest, Faults)
{
    device.SetVolume('E', VolumeKind::Device);
    HANDLE h = OpenVolume('E');
    const CHandle owned(h);
    uint8_t answer[8];
    DWORD moved = 0;
    UCHAR status = 0;
    device.AnswerShort(0x51, 5);
    ASSERT_TRUE(Short(h, 0x51, 3, answer, &moved));
    EXPECT_EQ(moved, 5u);
    device.AnswerStatus(0x55, 2);
    ASSERT_TRUE(Short(h, 0x55, 0, answer, &moved, &status));
    EXPECT_EQ(status, 2);
    device.FailNthCommand(2);
    EXPECT_TRUE(Short(h, 0x51, 3));
    EXPECT_FALSE(Short(h, 0x51, 3));
    EXPECT_TRUE(Short(h, 0x51, 3));
    device.RefuseProbe(true);
    EXPECT_FALSE(Short(h, 0x51, 1));
    device.ClearFaults();
    EXPECT_TRUE(Short(h, 0x51, 1));
    auto records = device.commands();
    ASSERT_EQ(records.size(), 7u);
    EXPECT_FALSE(records[3].result);
    EXPECT_EQ(records[0].drive, 'E');
}

TEST_F(VirtualDeviceTest, BufferedDataOutReachesTheDeviceOnlyWithinTheInputLength)
{
    device.SetVolume('E', VolumeKind::Device);
    HANDLE h = OpenVolume('E');
    const CHandle owned(h);
    for (DWORD inLength : {44u, 88u}) {
        Buffered r = {};
        r.header.Length = sizeof(SCSI_PASS_THROUGH);
        r.header.CdbLength = 10;
        r.header.DataIn = SCSI_IOCTL_DATA_OUT;
        r.header.DataTransferLength = 8;
        r.header.DataBufferOffset = offsetof(Buffered, data);
        r.header.Cdb[0] = 0x06;
        r.header.Cdb[1] = 0x51;
        std::memset(r.data, 0xAB, 8);
        DWORD returned = 0;
        device.ClearRecords();
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, &r, inLength, &r, 88, &returned, nullptr));
        auto records = device.commands();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].data, std::vector<uint8_t>(8, inLength == 88 ? 0xAB : 0x00)) << inLength;
    }
}

TEST(VirtualDevicePersistence, SuccessiveDevicesShareTheFolder)
{
    std::string dir = NewTempDir("vdp");
    std::vector<uint8_t> bytes = PatternBytes(2048, 3);
    {
        VirtualDevice device(dir);
        device.Attach(GetModuleHandleA(nullptr));
        device.SetVolume('E', VolumeKind::Device);
        CHandle h(OpenVolume('E'));
        DWORD moved = 0;
        Short(h.Get(), 0x55, 0x1000);
        Block(h.Get(), 0x72, bytes.data(), 2048, &moved);
        Short(h.Get(), 0x55, 0x1000);
        Short(h.Get(), 0x60, 0);
        h.Reset();
        device.WriteArea(1, 512, bytes);
    }
    VirtualDevice again(dir);
    EXPECT_EQ(again.state(), DeviceState::Running);
    EXPECT_EQ(again.programAddress(), 0x1000u);
    EXPECT_EQ(again.Memory(0x1000, 2048), bytes);
    EXPECT_EQ(again.Area(1, 512, 2048), bytes);
}

TEST(FakeClockTest, SleepAdvancesAndTicksWrap)
{
    // The clock starts 16 ticks before the 32-bit wrap, so the sleep carries it past zero.
    // Unsigned subtraction still gives the true distance: 0x55 - 0xFFFFFFF0 is 101, the sleep of
    // 100 and one tick more.
    FakeClock clock(0xFFFFFFF0u);
    ASSERT_TRUE(clock.Attach(GetModuleHandleA(nullptr)));
    DWORD start = GetTickCount();
    EXPECT_EQ(start, 0xFFFFFFF0u);
    Sleep(100);
    EXPECT_EQ(static_cast<DWORD>(GetTickCount() - start), 101u);
    EXPECT_EQ(clock.sleeps(), std::vector<DWORD>{100});
}
