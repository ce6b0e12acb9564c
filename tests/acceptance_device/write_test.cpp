// Mode 1 jobs as a host sees them: the statuses and their order, the device's commands,
// the data that lands in the device's memory and areas, the modal dialog's progress.
#include <algorithm>

#include "TolvaWriter.h"
#include "device_host.h"

namespace {

constexpr uint32_t kUbpAddress = 0x20000000;
constexpr int kDiskOffset = 65836;  // sector 128 and 300 bytes: the sector number is rounded down
constexpr uint32_t kAreaBase = kDiskOffset / 512;

// The offset of the first byte other than `value`, -1 when all are.
long FirstOther(const std::vector<uint8_t>& bytes, uint8_t value)
{
    auto it = std::find_if(bytes.begin(), bytes.end(), [value](uint8_t b) { return b != value; });
    return it == bytes.end() ? -1 : static_cast<long>(it - bytes.begin());
}

class WriteJobTest : public DeviceHostTest {
protected:
    JobArgs TwoImages()
    {
        image1 = MakeFile("sys1.img", 12388, 21);
        image2 = MakeFile("sys2.img", 3000, 22);
        JobArgs a;
        a.sysImage1 = Path("sys1.img");
        a.sysImage1Sectors = 25;
        a.sysImage2 = Path("sys2.img");
        a.sysImage2Sectors = 6;
        a.diskOffset = kDiskOffset;
        a.ubpAddress = static_cast<int>(kUbpAddress);
        return a;
    }
    std::vector<uint8_t> image1, image2;
};

TEST_F(WriteJobTest, ModelessJobPostsEveryStepAndEndsWithWriteSuccess)
{
    EXPECT_EQ(1, Write(TwoImages()));
    Finish();
    const std::vector<std::string> expected = {
        "Wait USB device to download boot.bin ...|0",
        "Downloading ...|0",
        "Downloading ...|40",
        "Downloading ...|81",
        "Downloading ...|100",
        "Wait USB device to download writer.bin ...|0",
        "Downloading ...|0",
        "Downloading ...|68",
        "Downloading ...|100",
        "Wait USB device to download sys1.img ...|0",
        "Downloading ...|0",
        "Downloading ...|33",
        "Downloading ...|66",
        "Downloading ...|99",
        "Downloading ...|100",
        "Wait USB device to download sys2.img ...|0",
        "Downloading ...|0",
        "Downloading ...|100",
        "Write success.|-2",
    };
    EXPECT_EQ(expected, Statuses()) << Join(Statuses());
    // The host's window got the same codes in the same order.
    std::vector<LPARAM> codes;
    for (const std::string& line : expected)
        codes.push_back(std::stol(line.substr(line.rfind('|') + 1)));
    EXPECT_EQ(codes, host.codes()) << Describe(host.messages());
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(WriteJobTest, DeviceReceivesLoaderWriterAndImagesAtTheirAddresses)
{
    Write(TwoImages());
    Finish();
    const std::vector<std::string> expected = {
        // boot loader into memory at byte addresses, then started there
        "probe", "addr=20000000", "W2", "addr=20001000", "W2", "addr=20002000", "W1", "addr=20000000", "run0,0",
        // the device is found again; writer file into area 0 at the offset's sector
        "release", "probe", "area=0", "check", "addr=80", "W2", "addr=88", "W1", "end",
        // first image into area 1 from the area base the offset gives
        "addr=80", "area=1", "check", "addr=0", "W2", "addr=8", "W2", "addr=10", "W2", "addr=18", "W1", "end",
        // second image behind the first one's sector count
        "check", "addr=19", "W2", "end"};
    EXPECT_EQ(expected, Trace()) << Join(Trace());
    EXPECT_EQ(kUbpAddress, device.programAddress());
    EXPECT_EQ(boot, device.Memory(kUbpAddress, kBootSize));
    EXPECT_EQ(writer, device.Area(0, kAreaBase * 512, kWriterSize));
    EXPECT_EQ(image1, device.Area(1, kAreaBase * 512, 12388));
    EXPECT_EQ(image2, device.Area(1, (kAreaBase + 25) * 512, 3000));
}

TEST_F(WriteJobTest, BytesBehindEachLastPieceReachTheDeviceAsZero)
{
    Write(TwoImages());
    Finish();
    // Each last piece goes out as whole 2048-byte commands; what follows the file's end
    // in them must not be stale data of the block before (the first image's padding runs
    // up to sector 25, where the second image starts).
    EXPECT_EQ(-1, FirstOther(device.Area(0, kAreaBase * 512 + kWriterSize, 6144 - kWriterSize), 0x00));
    EXPECT_EQ(-1, FirstOther(device.Area(1, kAreaBase * 512 + 12388, 12800 - 12388), 0x00));
    EXPECT_EQ(-1, FirstOther(device.Area(1, (kAreaBase + 25) * 512 + 3000, 4096 - 3000), 0x00));
    EXPECT_EQ(-1, FirstOther(device.Memory(kUbpAddress + kBootSize, 10240 - kBootSize), 0x00));
}

TEST_F(WriteJobTest, ModalJobReportsToItsDialogOnlyAndReturnsZero)
{
    JobArgs a = TwoImages();
    a.sysImage2Sectors = 0;  // no second image
    a.modal = 1;
    EXPECT_EQ(0, Write(a));
    EXPECT_TRUE(posts->statuses().empty()) << Join(Statuses());
    const std::vector<std::string> expected = {
        "0/10000", "0/10000", "4096/10000", "8192/10000", "10000/10000",
        "0/6000",  "0/6000",  "4096/6000",  "6000/6000",
        "0/12388", "0/12388", "4096/12388", "8192/12388", "12288/12388", "12388/12388"};
    EXPECT_EQ(expected, posts->dialogProgress()) << Join(posts->dialogProgress());
    const std::vector<PostCall> calls = posts->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(static_cast<UINT>(WM_COMMAND), calls.back().message);
    EXPECT_EQ(static_cast<WPARAM>(IDOK), calls.back().wParam);
    EXPECT_EQ(0, calls.back().lParam);
    bool captionSeen = false;
    for (const SeenDialog& d : watcher.seen())
        captionSeen |= d.isJobDialog && d.caption == "Downloading file..." && d.owner == nullptr;
    EXPECT_TRUE(captionSeen);
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_EQ(image1, device.Area(1, kAreaBase * 512, 12388));
}

// Where the first image lands (or, loading and uploading, comes from), by export and
// mode word: bit 7 takes sysDiskBase, bits 5 and 6 go with it, WriteSysDiskOnly has no
// sysDiskBase to take.
TEST_F(WriteJobTest, ModeWordAndExportChooseTheFirstImagesSector)
{
    struct Case {
        bool sysDiskOnly;
        int mode;
        int sysDiskBase;
        uint32_t sector;  // within area 1, behind the area base
    };
    const Case cases[] = {
        {false, 0x81, 1000, 1000},
        {false, 1, 1000, 0},
        {false, 0xA1, 40, 40},
        {true, 0x81, 1000, 0},
        {true, 1, 0, 0},
        {false, 0x92, 100, 100},
        {false, 18, 100, 0},
    };
    uint32_t seed = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.sysDiskOnly ? " WriteSysDiskOnly" : " Write"));
        const bool upload = (c.mode & 0x1F) == 18;
        std::vector<uint8_t> image = PatternBytes(10 * 512, ++seed);
        JobArgs a;
        a.sysImage1Sectors = 10;
        a.sysDiskBase = c.sysDiskBase;
        a.mode = c.mode;
        a.diskOffset = 4096;
        if (upload) {
            a.flags = 2;  // storage type 2: no partition table to read
            a.sysImage1 = Path("back.img");
            DeleteFileA(a.sysImage1.c_str());
            device.WriteArea(1, (8 + c.sector) * 512, image);
        } else {
            a.sysImage1 = Path("row.img");
            WriteFileBytes(a.sysImage1, image);
        }
        NextLoadingJob();
        EXPECT_EQ(1, c.sysDiskOnly ? WriteSysDiskOnly(a) : Write(a));
        Finish();
        const std::string success = upload ? "Upload success.|-2" : "Write success.|-2";
        ASSERT_FALSE(Statuses().empty());
        EXPECT_EQ(success, Statuses().back()) << Join(Statuses());
        EXPECT_EQ(std::vector<std::string>{success}, FinalsOf(Statuses())) << Join(Statuses());
        if (upload)
            EXPECT_EQ(image, ReadFileBytes(a.sysImage1));
        else
            EXPECT_EQ(image, device.Area(1, (8 + c.sector) * 512, 10 * 512));
    }
}

// The progress of an image, one code per block, and what lands behind its last block:
// the channel sends whole 2048-byte units, and behind the file's end comes zero, not what
// the buffer held from the block before; the area behind the unit keeps its bytes.
TEST_F(WriteJobTest, ProgressPerBlockAndTheFillBehindTheLastBlock)
{
    constexpr uint8_t kSeed = 0xEE;  // what area 1 holds before the job
    const struct {
        size_t size;
        std::vector<LPARAM> codes;  // of the image's "Downloading ..." messages
    } cases[] = {
        {4096, {0, 100}},
        {4097, {0, 99, 100}},
        {10000, {0, 40, 81, 100}},
        {1, {0, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes");
        device.WriteArea(1, 0, std::vector<uint8_t>(16384, kSeed));
        const std::vector<uint8_t> image = MakeFile("row.img", c.size, 5);
        JobArgs a;
        a.sysImage1 = Path("row.img");
        a.sysImage1Sectors = 20;
        NextLoadingJob();
        Write(a);
        Finish();
        const std::vector<std::string> s = Statuses();
        std::vector<std::string> expected = {"Wait USB device to download row.img ...|0"};
        for (LPARAM code : c.codes)
            expected.push_back("Downloading ...|" + std::to_string(code));
        expected.push_back("Write success.|-2");
        auto from = std::find(s.begin(), s.end(), expected.front());
        EXPECT_EQ(expected, std::vector<std::string>(from, s.end())) << Join(s);
        EXPECT_EQ(image, device.Area(1, 0, static_cast<uint32_t>(c.size)));
        const size_t unitEnd = (c.size + 2047) / 2048 * 2048;
        EXPECT_EQ(-1, FirstOther(device.Area(1, c.size, static_cast<uint32_t>(unitEnd - c.size)), 0x00));
        EXPECT_EQ(std::vector<uint8_t>(16, kSeed), device.Area(1, unitEnd, 16));
    }
}

// An empty file cannot be written, nor compared with.
TEST_F(WriteJobTest, EmptyFilesFailToWriteAndToVerify)
{
    Write(TwoImages());
    Finish();
    MakeFile("empty.img", 0, 1);
    const struct {
        int mode;
        std::vector<std::string> finals;
    } cases[] = {
        {1, {"USB device download fail.|-1", "Write fail.|-1"}},
        {3, {"Verify to be failed.|-1", "Verify fail.|-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        if (c.mode == 1)
            NextLoadingJob();  // a new write loads the boot loader again
        else
            ResetPosts();
        JobArgs a;
        a.mode = c.mode;
        a.sysImage1 = Path("empty.img");
        a.sysImage1Sectors = 1;
        Write(a);
        Finish();
        EXPECT_EQ(c.finals, FinalsOf(Statuses())) << Join(Statuses());
    }
}

TEST_F(WriteJobTest, SecondImageTakesPartOnlyWithSectorsAndAName)
{
    struct Case {
        bool named;
        int sectors;
        bool written;
    };
    const Case cases[] = {{true, 6, true}, {false, 6, false}, {true, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.named ? "named" : "null") + ", sectors " + std::to_string(c.sectors));
        device.WriteArea(1, (kAreaBase + 40) * 512, std::vector<uint8_t>(3000, 0xEE));
        JobArgs a = TwoImages();
        a.sysImage1Sectors = 40;  // well behind the first image's last command
        if (!c.named)
            a.sysImage2.clear();
        a.sysImage2Sectors = c.sectors;
        NextLoadingJob();
        Write(a);
        Finish();
        const std::vector<std::string> s = Statuses();
        EXPECT_EQ(c.written, std::count(s.begin(), s.end(), "Wait USB device to download sys2.img ...|0") == 1);
        ASSERT_FALSE(s.empty());
        EXPECT_EQ("Write success.|-2", s.back());
        EXPECT_EQ(c.written ? image2 : std::vector<uint8_t>(3000, 0xEE), device.Area(1, (kAreaBase + 40) * 512, 3000));
    }
}

TEST_F(WriteJobTest, EraseFlagErasesAreaOneBeforeTheFirstImage)
{
    struct Case {
        unsigned flags;
        bool erased;
    };
    const Case cases[] = {{0x08, true}, {0x0A, true}, {0x01, false}, {0x00, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        const uint64_t behind = (kAreaBase + 100) * 512;
        device.WriteArea(1, behind, std::vector<uint8_t>(512, 0xAB));
        device.SetEraseBusyPolls(2);
        device.ClearRecords();
        clock.ClearSleeps();
        JobArgs a = TwoImages();
        a.sysImage2Sectors = 0;
        a.flags = c.flags;
        NextLoadingJob();
        const DWORD ticksBefore = clock.ticks();
        Write(a);
        Finish();
        EXPECT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
        EXPECT_EQ(image1, device.Area(1, kAreaBase * 512, 12388));
        EXPECT_EQ(std::vector<uint8_t>(512, c.erased ? 0xFF : 0xAB), device.Area(1, behind, 512));
        const std::vector<std::string> trace = Trace();
        auto select = std::find(trace.begin(), trace.end(), "area=1");
        ASSERT_NE(trace.end(), select);
        std::vector<std::string> after(select, std::min(select + 7, trace.end()));
        const std::vector<std::string> withErase = {"area=1",    "check",     "erase", "erasestat",
                                                    "erasestat", "erasestat", "addr=0"};
        const std::vector<std::string> without = {"area=1", "check", "addr=0", "W2", "addr=8", "W2", "addr=10"};
        EXPECT_EQ(c.erased ? withErase : without, after) << Join(trace);
        const std::vector<DWORD> sleeps = clock.sleeps();
        EXPECT_EQ(c.erased ? 2 : 0, std::count(sleeps.begin(), sleeps.end(), 100u) - 1) << "one 100 ms is the reopening";
        if (c.erased) {
            DWORD slept = 0;
            for (DWORD ms : sleeps)
                slept += ms;
            EXPECT_GE(clock.ticks() - ticksBefore - slept, 1000u) << "no settling time after the erase";
        }
    }
}

TEST_F(WriteJobTest, EraseThatFailsEndsTheJobWithItsText)
{
    struct Case {
        const char* what;
        bool stayBusy;
        uint8_t status;
        long polls;
    };
    const Case cases[] = {{"never done", true, 0, 1000}, {"status 2", false, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.ClearFaults();
        device.ClearRecords();
        device.StayBusy(c.stayBusy);
        if (c.status) {
            const uint8_t answer[8] = {0x06, 0x56, c.status};
            device.AnswerWith(0x56, answer);
        }
        JobArgs a = TwoImages();
        a.flags = 0x08;
        NextLoadingJob();
        Write(a);
        Finish();
        const std::vector<std::string> s = Statuses();
        ASSERT_GE(s.size(), 4u);
        const std::vector<std::string> tail(s.end() - 4, s.end());
        const std::vector<std::string> expected = {"Wait USB device to download sys1.img ...|0", "Downloading ...|0",
                                                   "Erase flash failed.|-1", "Write fail.|-1"};
        EXPECT_EQ(expected, tail) << Join(s);
        const std::vector<std::string> trace = Trace();
        EXPECT_EQ(c.polls, std::count(trace.begin(), trace.end(), "erasestat"));
        EXPECT_EQ(0, std::count(trace.begin(), trace.end(), "W2") - 3) << "only the loader and writer blocks";
        // The step ends its link to the area after the failed erase.
        std::vector<std::string> expectedTail = {"area=1", "check", "erase"};
        expectedTail.insert(expectedTail.end(), static_cast<size_t>(c.polls), "erasestat");
        expectedTail.push_back("end");
        auto select = std::find(trace.begin(), trace.end(), "area=1");
        EXPECT_EQ(expectedTail, std::vector<std::string>(select, trace.end())) << Join(trace);
    }
}

// The boot loader's name: a plain name is looked for under UsbUbp\ beside the library,
// a path with a separator is taken as it stands; without a file the job ends at once.
TEST_F(WriteJobTest, BootLoaderNameResolvesBesideTheLibraryOrAsAPath)
{
    const std::vector<uint8_t> other = MakeFile("other_boot.bin", 3000, 31);
    CreateDirectoryA(Path("sub").c_str(), nullptr);
    const std::vector<uint8_t> relative = PatternBytes(2500, 32);
    WriteFileBytes(Path("sub\\rel_boot.bin"), relative);
    char oldDir[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, oldDir);
    SetCurrentDirectoryA(dir.c_str());
    struct Case {
        std::string ubp;
        const std::vector<uint8_t>* loaded;  // null: the job cannot open it
        const char* waiting;                 // the first status: the file's own name
    };
    const Case cases[] = {
        {"boot.bin", &boot, "Wait USB device to download boot.bin ...|0"},
        {Path("other_boot.bin"), &other, "Wait USB device to download other_boot.bin ...|0"},
        {"sub/rel_boot.bin", &relative, "Wait USB device to download rel_boot.bin ...|0"},
        {"", nullptr, nullptr},
        {"missing.bin", nullptr, nullptr},
    };
    MakeFile("sys1.img", 4096, 33);
    for (const Case& c : cases) {
        SCOPED_TRACE("ubpFile \"" + c.ubp + "\"");
        JobArgs a;
        a.ubpFile = c.ubp;
        a.sysImage1 = Path("sys1.img");
        a.sysImage1Sectors = 8;
        a.ubpAddress = 0x30000000;
        device.ClearRecords();
        NextLoadingJob();
        EXPECT_EQ(1, Write(a));
        Finish();
        if (c.loaded) {
            EXPECT_EQ(c.waiting, Statuses().front()) << Join(Statuses());
            EXPECT_EQ(std::vector<std::string>{"Write success.|-2"}, FinalsOf(Statuses())) << Join(Statuses());
            EXPECT_EQ(*c.loaded, device.Memory(0x30000000, static_cast<uint32_t>(c.loaded->size())));
        } else {
            EXPECT_EQ(std::vector<std::string>{"Write fail.|-1"}, Statuses()) << Join(Statuses());
            EXPECT_TRUE(device.commands().empty()) << Join(Trace());
        }
    }
    SetCurrentDirectoryA(oldDir);
}

}  // namespace
