// The device failing one command of a step, and layouts the job refuses, as a host sees
// the job end: the step's failure text, the mode's final text, and the data that landed.
#include <algorithm>
#include <functional>

#include "TolvaWriter.h"
#include "command_faults.h"
#include "device_host.h"
#include "framework/handle.h"

namespace {

constexpr uint32_t kImage1Bytes = 12388;
constexpr int kImage1Sectors = 25;
constexpr uint32_t kImage2Bytes = 3000;
// The block commands of the loading steps: 10000 bytes of boot loader, 6000 of writer.
constexpr int kLoadingBlocks = 5 + 3;

class DeviceFaultsTest : public DeviceHostTest {
protected:
    DeviceFaultsTest() : faults(dll->module(), device, [this] { dll->CancelDownload(); }, 100)
    {
        EXPECT_TRUE(faults.active());
        faults.UseClock(&clock);  // a command never answered runs out its time-out at once
        image1 = MakeFile("sys1.img", kImage1Bytes, 71);
        image2 = MakeFile("sys2.img", kImage2Bytes, 72);
    }

    JobArgs Args(int mode, bool withImage2 = false) const
    {
        JobArgs a;
        a.mode = mode;
        a.sysImage1 = Path("sys1.img");
        a.sysImage1Sectors = kImage1Sectors;
        if (withImage2) {
            a.sysImage2 = Path("sys2.img");
            a.sysImage2Sectors = 6;
        }
        if (mode == 2) {
            a.ubpFile = Path("out1.bin");
            a.writerFile = Path("out2.bin");
        }
        return a;
    }

    // The 1-based place in `trace` of the command whose short form starts with `prefix`,
    // after `skip` such commands.
    int IndexOf(const std::vector<std::string>& trace, const std::string& prefix, int skip = 0) const
    {
        for (size_t i = 0; i < trace.size(); ++i)
            if (trace[i].compare(0, prefix.size(), prefix) == 0 && skip-- == 0)
                return static_cast<int>(i) + 1;
        ADD_FAILURE() << "no " << prefix << " in\n" << Join(trace);
        return 0;
    }

    // The block commands among the first `count` of `trace`.
    static long Blocks(const std::vector<std::string>& trace, size_t count)
    {
        long blocks = 0;
        for (size_t i = 0; i < trace.size() && i < count; ++i)
            if (trace[i][0] == 'W' || trace[i][0] == 'R')
                blocks += std::stol(trace[i].substr(1));
        return blocks;
    }

    // Every command of a fault-free run, one per line (block commands one by one).
    std::vector<std::string> CleanRun(const JobArgs& a, bool loads)
    {
        Prepare(loads);
        faults.Arm(0, CommandFault::Fail);
        Write(a);
        Finish();
        EXPECT_EQ(a.mode == 3 ? "Verify success.|-2" : a.mode == 1 ? "Write success.|-2" : "Upload success.|-2",
                  Statuses().back());
        std::vector<std::string> each;
        for (const CommandRecord& r : device.commands())
            each.push_back(TraceOf({r}).front());
        return each;
    }

    void Prepare(bool loads)
    {
        faults.JoinCanceller();
        ResetPosts();
        device.ClearRecords();
        device.ClearFaults();
        if (loads)
            device.SetState(DeviceState::Loader);
    }

    // The same job with `fault` at its `index`th command; its statuses.
    std::vector<std::string> FaultyRun(const JobArgs& a, bool loads, int index, CommandFault fault)
    {
        Prepare(loads);
        faults.Arm(index, fault);
        Write(a);
        Finish();
        EXPECT_TRUE(faults.reached());
        faults.Disarm();
        return Statuses();
    }

    // The last `n` statuses.
    static std::vector<std::string> Tail(const std::vector<std::string>& s, size_t n)
    {
        return s.size() < n ? s : std::vector<std::string>(s.end() - static_cast<std::ptrdiff_t>(n), s.end());
    }

    // A write job has left the device open with both images in area 1.
    void WriteImagesFirst()
    {
        CleanRun(Args(1, true), true);
        ASSERT_EQ(image1, device.Area(1, 0, kImage1Bytes));
    }

    CommandFaults faults;
    std::vector<uint8_t> image1, image2;
};

// Starting the boot loader: a start the device refuses, or whose address it never took,
// leaves it in its loader, and the step fails. A start whose request is lost is left to
// the search that follows: the chip may leave the bus as it starts the program.
TEST_F(DeviceFaultsTest, StartingTheBootLoader)
{
    const std::vector<std::string> failed = {"USB device download fail.|-1", "Write fail.|-1"};
    struct Case {
        const char* what;
        const char* command;  // the first command starting with this in the clean run
        int skip;
        CommandFault fault;
        std::vector<std::string> tail;
        bool writerWritten;
    };
    const Case cases[] = {
        {"set-address before the start fails", "addr=FFE7A000", 1, CommandFault::Fail, failed, false},
        {"set-address before the start refused", "addr=FFE7A000", 1, CommandFault::Refuse, failed, false},
        {"start refused with a status", "run", 0, CommandFault::Refuse, failed, false},
        {"start failed after its data phase", "run", 0, CommandFault::CheckCondition, failed, false},
        // The device never saw the start: found again in its loader, it refuses area 0.
        {"start request fails", "run", 0, CommandFault::Fail, failed, false},
        {"start request lost as the device leaves the bus", "run", 0, CommandFault::LoseAnswer,
         {"Write success.|-2"}, true},
        // Neither answered nor gone in the request's whole time-out: still in its loader.
        {"start never answered", "run", 0, CommandFault::NeverAnswered, failed, false},
    };
    const std::vector<std::string> trace = CleanRun(Args(1), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.WriteArea(0, 0, std::vector<uint8_t>(kWriterSize, 0));
        const std::vector<std::string> s = FaultyRun(Args(1), true, IndexOf(trace, c.command, c.skip), c.fault);
        EXPECT_EQ(c.tail, Tail(s, c.tail.size())) << Join(s);
        EXPECT_EQ(c.writerWritten, device.Area(0, 0, kWriterSize) == writer);
        if (c.fault == CommandFault::NeverAnswered) {
            TOLVA_JOB_REPORT report = {};
            report.cbSize = sizeof(report);
            ASSERT_EQ(0, dll->GetJobReport(&report));
            EXPECT_EQ(0, report.failedStep);
            EXPECT_EQ(static_cast<DWORD>(ERROR_SEM_TIMEOUT), report.errorCode);
        }
        if (!c.writerWritten) {
            const std::vector<std::string> t = Trace();
            EXPECT_EQ(t.end(), std::find(t.begin(), t.end(), "area=1")) << Join(t);
        }
    }
    EXPECT_TRUE(boxes->calls().empty());
}

// A selection of area 1 (its set-address or CMD_SELECT_AREA), or of area 0 for the
// writer, that fails or is refused ends the step before any block moves.
TEST_F(DeviceFaultsTest, FailedAreaSelectionMovesNoBlock)
{
    struct Case {
        int mode;
        const char* command;
        int skip;
        std::vector<std::string> tail;
    };
    const std::vector<std::string> writeFail = {"USB device download fail.|-1", "Write fail.|-1"};
    const Case cases[] = {
        {1, "area=0", 0, writeFail},
        {1, "addr=0", 1, writeFail},  // the writer's first block, then area 1's base
        {1, "area=1", 0, writeFail},
        {2, "addr=0", 0, {"Upload to be failed.|-1", "Upload fail.|-1"}},
        {2, "area=1", 0, {"Upload to be failed.|-1", "Upload fail.|-1"}},
        {3, "addr=0", 0, {"Verify to be failed.|-1", "Verify fail.|-1"}},
        {3, "area=1", 0, {"Verify to be failed.|-1", "Verify fail.|-1"}},
    };
    for (CommandFault fault : {CommandFault::Fail, CommandFault::Refuse, CommandFault::CheckCondition}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + ", " + c.command + ": " + NameOf(fault));
            const bool loads = c.mode == 1;
            if (!loads)
                WriteImagesFirst();
            const std::vector<std::string> trace = CleanRun(Args(c.mode), loads);
            const int index = IndexOf(trace, c.command, c.skip);
            const std::vector<std::string> s = FaultyRun(Args(c.mode), loads, index, fault);
            EXPECT_EQ(c.tail, Tail(s, c.tail.size())) << Join(s);
            EXPECT_EQ(Blocks(trace, index - 1), Blocks(Trace(), trace.size())) << "no block after the selection\n"
                                                                              << Join(Trace());
        }
    }
}

// A last block of 2049 to 4095 bytes is two commands: a first one that moves only part
// of its 2048 bytes is no longer hidden by the second one's full count.
TEST_F(DeviceFaultsTest, ShortFirstCommandOfALastBlockFailsIt)
{
    image1 = MakeFile("sys1.img", 3000, 73);
    const struct {
        int mode;
        const char* block;
        std::vector<std::string> tail;
    } cases[] = {
        {1, "W", {"USB device download fail.|-1", "Write fail.|-1"}},
        {2, "R", {"Upload to be failed.|-1", "Upload fail.|-1"}},
        {3, "R", {"Verify to be failed.|-1", "Verify fail.|-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const bool loads = c.mode == 1;
        if (!loads)
            CleanRun(Args(1), true);  // the image whole on the device again
        const std::vector<std::string> trace = CleanRun(Args(c.mode), loads);
        const int index = IndexOf(trace, c.block, loads ? kLoadingBlocks : 0);
        const std::vector<std::string> s = FaultyRun(Args(c.mode), loads, index, CommandFault::CutShort);
        EXPECT_EQ(c.tail, Tail(s, c.tail.size())) << Join(s);
    }
}

// A block the device fails after its whole data phase (CHECK CONDITION, count whole):
// the step's text and the mode's failure, in a full block and in a last one.
TEST_F(DeviceFaultsTest, BlockFailedByTheDeviceFailsTheStep)
{
    struct Case {
        int mode;
        int block;  // the image's nth block command
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        {1, 0, {"USB device download fail.|-1", "Write fail.|-1"}},
        {1, 6, {"USB device download fail.|-1", "Write fail.|-1"}},
        {2, 0, {"Upload to be failed.|-1", "Upload fail.|-1"}},
        {2, 6, {"Upload to be failed.|-1", "Upload fail.|-1"}},
        {3, 0, {"Verify to be failed.|-1", "Verify fail.|-1"}},
        {3, 6, {"Verify to be failed.|-1", "Verify fail.|-1"}},
        {18, 0, {"Upload to be failed.|-1", "Upload fail.|-1"}},
        {18, 6, {"Upload to be failed.|-1", "Upload fail.|-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", image block " + std::to_string(c.block));
        WriteImagesFirst();
        JobArgs a = Args(c.mode);
        if (c.mode == 18) {
            a.flags = 2;  // no partition-end rule
            a.sysImage1 = Path("back1.bin");
        }
        const bool loads = c.mode == 1 || c.mode == 18;
        const std::vector<std::string> trace = CleanRun(a, loads);
        const int index = IndexOf(trace, c.mode == 1 ? "W" : "R", c.block + (c.mode == 1 ? kLoadingBlocks : 0));
        const std::vector<std::string> s = FaultyRun(a, loads, index, CommandFault::CheckCondition);
        EXPECT_EQ(c.tail, Tail(s, c.tail.size())) << Join(s);
    }
}

// The report names the command that failed the job and how: the request's code, the
// device's status and sense, or the bytes a block command had to move and moved.
TEST_F(DeviceFaultsTest, TheReportNamesTheFailedCommandAndHowItFailed)
{
    struct Case {
        CommandFault fault;
        BYTE kind;
        DWORD errorCode;
        BYTE scsi[4];  // status, sense key, asc, ascq
        DWORD expected, moved;
    } const cases[] = {
        {CommandFault::Fail, TOLVA_FAILURE_REQUEST, ERROR_IO_DEVICE, {0, 0, 0, 0}, 0, 0},
        {CommandFault::CheckCondition, TOLVA_FAILURE_STATUS, 0, {2, 3, 0x0C, 0}, 0, 0},
        {CommandFault::CutShort, TOLVA_FAILURE_SHORT, 0, {0, 0, 0, 0}, 2048, 1024},
        {CommandFault::NeverAnswered, TOLVA_FAILURE_REQUEST, ERROR_SEM_TIMEOUT, {0, 0, 0, 0}, 0, 0},
    };
    const std::vector<std::string> trace = CleanRun(Args(1), true);
    const int firstImageBlock = IndexOf(trace, "W", kLoadingBlocks);
    for (const Case& c : cases) {
        SCOPED_TRACE(NameOf(c.fault));
        FaultyRun(Args(1), true, firstImageBlock, c.fault);
        TOLVA_JOB_REPORT r = {};
        r.cbSize = sizeof(r);
        ASSERT_EQ(0, dll->GetJobReport(&r));
        EXPECT_EQ(2, r.failedStep);
        EXPECT_EQ(0x72, r.failedCommand);
        EXPECT_EQ(c.kind, r.failureKind);
        EXPECT_EQ(c.errorCode, r.errorCode);
        EXPECT_EQ(c.scsi[0], r.scsiStatus);
        EXPECT_EQ(c.scsi[1], r.senseKey);
        EXPECT_EQ(c.scsi[2], r.asc);
        EXPECT_EQ(c.scsi[3], r.ascq);
        EXPECT_EQ(c.expected, r.bytesExpected);
        EXPECT_EQ(c.moved, r.bytesMoved);
    }
}

// A cancel that arrives once the first image has moved keeps the second off the
// device: the job ends as cancelled, modeless and modal alike.
TEST_F(DeviceFaultsTest, CancelBeforeTheSecondImageEndsAsCancelled)
{
    JobArgs a = Args(1, true);
    a.sysImage1Sectors = 32;  // image 2 well behind the fill of image 1's last block
    const std::vector<std::string> trace = CleanRun(a, true);
    const int lastOfImage1 = IndexOf(trace, "end", 1);  // the writer's, then image 1's
    for (int modal : {0, 1}) {
        SCOPED_TRACE(modal ? "modal" : "modeless");
        Prepare(true);
        device.WriteArea(1, 0, std::vector<uint8_t>(32768, 0xEE));
        faults.Arm(lastOfImage1, CommandFault::Cancel);
        a.modal = modal;
        const int result = Write(a);
        if (!modal) {
            Finish();
            EXPECT_EQ("Write cancel.|-1", Statuses().back()) << Join(Statuses());
        }
        faults.JoinCanceller();
        EXPECT_EQ(1, result);
        EXPECT_EQ(image1, device.Area(1, 0, kImage1Bytes));
        EXPECT_EQ(std::vector<uint8_t>(kImage2Bytes, 0xEE), device.Area(1, 32 * 512, kImage2Bytes));
    }
}

// Layouts whose addresses run past 32 bits are refused before any command; overlaps that
// stay within 32 bits are the host's choice.
TEST_F(DeviceFaultsTest, LayoutsThatWrapAreRefusedBeforeAnything)
{
    const std::string refused = "Device layout beyond 32-bit addresses not supported.|-1";
    struct Case {
        const char* what;
        std::function<void(JobArgs&)> change;
        std::vector<std::string> finals;  // empty: the job succeeds
    };
    const auto withBase = [](JobArgs& a, uint32_t base) {
        a.mode |= MODE_HAS_BASE;
        a.sysDiskBase = static_cast<int>(base);
    };
    const Case cases[] = {
        {"image 2 behind 2^32 sectors",
         [&](JobArgs& a) {
             withBase(a, 0x80000000u);
             a.sysImage1Sectors = static_cast<int>(0x80000000u);
         },
         {refused, "Write fail.|-1"}},
        {"image 1's blocks wrap", [&](JobArgs& a) { withBase(a, 0xFFFFFFF0u); }, {refused, "Write fail.|-1"}},
        {"image 2's blocks wrap",
         [&](JobArgs& a) {
             withBase(a, 0xFFFFFF00u);
             a.sysImage1Sectors = 0xFA;  // 6 sectors left, 8 sent
         },
         {refused, "Write fail.|-1"}},
        {"boot loader past 0xFFFFFFFF", [](JobArgs& a) { a.ubpAddress = static_cast<int>(0xFFFFE000u); },
         {refused, "Write fail.|-1"}},
        {"boot loader's last unit past 0xFFFFFFFF",
         [](JobArgs& a) { a.ubpAddress = static_cast<int>(0u - kBootSize); }, {refused, "Write fail.|-1"}},
        {"boot loader up to 0xFFFFFFFF", [](JobArgs& a) { a.ubpAddress = static_cast<int>(0u - 10240u); }, {}},
        {"image 2 over image 1", [](JobArgs& a) { a.sysImage1Sectors = 4; }, {}},
        {"verify, image 1 wraps",
         [&](JobArgs& a) {
             a.mode = 3;
             withBase(a, 0xFFFFFFF0u);
         },
         {refused, "Verify fail.|-1"}},
        {"upload, image 2 behind 2^32 sectors",
         [&](JobArgs& a) {
             a = Args(2, true);
             withBase(a, 0xFFFFFFF0u);
             a.sysImage1 = Path("sys2.img");
             a.sysImage1Sectors = 16;
         },
         {refused, "Upload fail.|-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobArgs a = Args(1, true);
        c.change(a);
        Prepare(true);
        Write(a);
        Finish();
        const std::vector<std::string> s = Statuses();
        if (c.finals.empty()) {
            EXPECT_EQ("Write success.|-2", s.back()) << Join(s);
            continue;
        }
        EXPECT_EQ(c.finals, s);
        EXPECT_TRUE(device.commands().empty()) << Join(Trace());
    }
    // Modal: the box, and the dialog closes with the job's result 1.
    JobArgs a = Args(1, true);
    a.ubpAddress = static_cast<int>(0xFFFFE000u);
    a.modal = 1;
    Prepare(true);
    EXPECT_EQ(1, Write(a));
    const std::vector<BoxCall> calls = boxes->calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("Device layout beyond 32-bit addresses not supported.", calls[0].text);
    EXPECT_EQ("Error", calls[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), calls[0].type);
    EXPECT_TRUE(device.commands().empty()) << Join(Trace());
}

// Mode 18 places image 2 behind the first partition of image 1: a partition that ends
// beyond 2^32 sectors must not wrap image 2 round to the front of the area.
TEST_F(DeviceFaultsTest, PartitionEndBeyond32BitsRefusesImage2)
{
    const struct {
        uint32_t start, count;
        std::vector<std::string> finals;
    } cases[] = {
        {0xFFFFFFF0u, 0x20, {"Device layout beyond 32-bit addresses not supported.|-1", "Upload fail.|-1"}},
        {0x10, 0x20, {"Upload success.|-2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("partition from " + std::to_string(c.start));
        std::vector<uint8_t> first = PatternBytes(8192, 74);
        for (int i = 0; i < 4; ++i) {
            first[0x1C6 + i] = static_cast<uint8_t>(c.start >> (8 * i));
            first[0x1CA + i] = static_cast<uint8_t>(c.count >> (8 * i));
        }
        device.WriteArea(1, 0, first);
        JobArgs a;
        a.mode = 18;
        a.flags = 0;  // storage type 0: the record in the first block
        a.sysImage1 = Path("back1.bin");
        a.sysImage1Sectors = 16;
        a.sysImage2 = Path("back2.bin");
        a.sysImage2Sectors = 4;
        Prepare(true);
        Write(a);
        Finish();
        const std::vector<std::string> s = Statuses();
        EXPECT_EQ(c.finals, Tail(s, c.finals.size())) << Join(s);
        const std::vector<std::string> t = Trace();
        EXPECT_EQ(c.finals.size() == 1, std::find(t.begin(), t.end(), "addr=30") != t.end()) << Join(t);
    }
}

// A sparse file of 4 GiB + 7 KiB: its length is no 32-bit count.
bool MakeHugeFile(const std::string& path)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    const CHandle opened(f);
    LARGE_INTEGER end;
    end.QuadPart = (4ll << 30) + 7 * 1024;
    return SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f);
}

TEST_F(DeviceFaultsTest, FilesOf4GiBOrMoreAreRefusedBeforeAnything)
{
    const std::string refused = "File of 4GB or more not supported.|-1";
    ASSERT_TRUE(MakeHugeFile(Path("huge.img")));
    ASSERT_TRUE(MakeHugeFile(dll->folder() + "UsbUbp\\huge.bin"));
    const struct {
        const char* what;
        int mode;
        bool bootLoader;  // else image 2
        const char* final;
    } cases[] = {
        {"boot loader", 1, true, "Write fail.|-1"},
        {"image to write", 1, false, "Write fail.|-1"},
        {"comparison file", 3, false, "Verify fail.|-1"},
        {"length reference of an upload", 2, false, "Upload fail.|-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobArgs a = Args(c.mode, true);
        if (c.bootLoader)
            a.ubpFile = "huge.bin";
        else
            a.sysImage2 = Path("huge.img");
        Prepare(true);
        Write(a);
        Finish();
        EXPECT_EQ((std::vector<std::string>{refused, c.final}), Statuses());
        EXPECT_TRUE(device.commands().empty()) << Join(Trace());
    }
    DeleteFileA(Path("huge.img").c_str());
    DeleteFileA((dll->folder() + "UsbUbp\\huge.bin").c_str());
}

}  // namespace
