// The removable-disk job against a failing or unusual disk: results tested on their
// low 16 bits or on all 32, blocks that fail to write, read back or compare, files that
// end inside a sector, disks of 4 GiB and more, and layouts that reach beyond 4 GiB.
#include <thread>

#include "TolvaWriter.h"
#include "disk_job_fixture.h"
#include "harness/dialog_watcher.h"
#include "harness/temp_dir.h"

using Strings = std::vector<std::string>;
using SectorRuns = std::vector<std::pair<DWORD, DWORD>>;

namespace {

constexpr DWORD MiB = 1048576;
constexpr char kLayoutTooLarge[] = "Image layout beyond 4GB not supported.";

// A sparse file of `bytes`: its length is all that the job reads before refusing it.
bool MakeSparseFile(const std::string& path, unsigned long long bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(bytes);
    bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

}  // namespace

class DiskJobFaults : public DiskJobTest {
protected:
    void SetUp() override
    {
        DiskJobTest::SetUp();
        InstallUsbDisk();
        SkipSleeps();
        MakeDisk(2 * MiB);
    }

    void Configure(const UsbDiskFaults& faults)
    {
        MakeDisk(2 * MiB);
        m_disk->Reset();
        m_disk->SetFaults(faults);
    }

    // A disk that reports `sectors`, far more than its image file holds.
    static UsbDiskFaults Reporting(DWORD sectors)
    {
        UsbDiskFaults faults;
        faults.overrideSectors = TRUE;
        faults.sectors = sectors;
        return faults;
    }
};

// USBDisk.dll's 16-bit results are tested on their low half, ReadLba's on all 32 bits.
TEST_F(DiskJobFaults, ResultsTestedOnTheirOwnWidth)
{
    const struct {
        const char* name;
        int UsbDiskFaults::*result;
        bool succeeds;
    } cases[] = {
        {"Init 0x10000", &UsbDiskFaults::initOkResult, true},
        {"WriteLba 0x10000", &UsbDiskFaults::writeOkResult, true},
        {"GetStorInfo 0x10000", &UsbDiskFaults::storInfoOkResult, true},
        {"ReadLba 0x10000", &UsbDiskFaults::readOkResult, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsbDiskFaults faults;
        faults.*c.result = 0x10000;
        Configure(faults);
        DiskJobArgs args;
        args.image1 = MakeImage("one.bin", 8192, 1);
        ModelessOutcome out = RunModeless(args);
        if (c.succeeds) {
            EXPECT_EQ(out.status.back(), "Write success.|-2");
            EXPECT_TRUE(SameBytes(DiskBytes(), ExpectedDisk({{args.image1, 0}})));
        } else {
            ASSERT_GE(out.status.size(), 2u);
            EXPECT_EQ(out.status[out.status.size() - 2], "USB disk write fail.|-1");
            EXPECT_EQ(out.status.back(), "Write fail.|-1");
        }
    }
}

// A block that fails to write, to read back, or reads back different, by where it lies
// and how the job runs. The second image is never touched after the first one failed.
TEST_F(DiskJobFaults, BlockFailures)
{
    enum Kind { WRITE, READ, DIFFERENT };
    const struct {
        const char* name;
        Kind kind;
        DWORD sector;      // of a 4196-byte file: 0-7 a full block, 8 the last (partial)
        const char* modalText;
        const char* modelessText;
    } cases[] = {
        {"write, full block", WRITE, 1, "USB device write fail.", "USB disk write fail."},
        {"read, full block", READ, 7, "USB device write fail.", "USB disk write fail."},
        {"read-back differs, full block", DIFFERENT, 0, "USB device write fail.", "USB disk write fail."},
        {"write, last block", WRITE, 8, "USB disk write fail.", "USB disk write fail."},
        {"read, last block", READ, 8, "USB disk write fail.", "USB disk write fail."},
        {"read-back differs, last block", DIFFERENT, 8, "USB disk write fail.", "USB disk write fail."},
    };
    for (const auto& c : cases) {
        for (int modal : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << (modal ? ", modal" : ", modeless"));
            UsbDiskFaults faults;
            (c.kind == WRITE ? faults.failWriteSector
                             : c.kind == READ ? faults.failReadSector : faults.corruptReadSector) = c.sector;
            Configure(faults);
            DiskJobArgs args;
            args.image1 = MakeImage("one.bin", 4196, 1);
            args.image2Offset = MiB;
            args.image2 = MakeImage("two.bin", 4096, 2);
            if (modal) {
                ModalOutcome out = RunModal(args);
                EXPECT_EQ(out.result, 1);
                ASSERT_EQ(out.boxes.size(), 1u);
                EXPECT_EQ(out.boxes[0].text, c.modalText);
                EXPECT_EQ(out.boxes[0].caption, "Error");
                EXPECT_EQ(out.boxes[0].owner, out.jobDialog);
            } else {
                ModelessOutcome out = RunModeless(args);
                ASSERT_GE(out.status.size(), 2u);
                EXPECT_EQ(out.status[out.status.size() - 2], std::string(c.modelessText) + "|-1");
                EXPECT_EQ(out.status.back(), "Write fail.|-1");
            }
            for (const auto& write : Writes())
                EXPECT_LT(write.first, 2048u) << "the second image was written after a failure";
        }
    }
}

// While a modal job shows its failure, its dialog carries the download caption.
TEST_F(DiskJobFaults, ModalFailureBoxOverTheDownloadingDialog)
{
    UsbDiskFaults faults;
    faults.corruptReadSector = 3;
    Configure(faults);
    DiskJobArgs args;
    args.image1 = MakeImage("one.bin", 8192, 1);
    DialogWatcher watcher;
    std::string caption;
    std::thread user([&] {
        HWND box = watcher.WaitFor("Error");
        if (!box)
            return;
        caption = DialogWatcher::WindowText(GetWindow(box, GW_OWNER));
        DialogWatcher::Press(box, IDOK);
    });
    EXPECT_EQ(Run(args, nullptr, 1), 1);
    user.join();
    EXPECT_EQ(caption, "Downloading file...");
}

// Files whose length is not a multiple of 512 are written whole and verified; the disk
// keeps its own bytes behind the file's end in the last sector.
TEST_F(DiskJobFaults, FilesEndingInsideASector)
{
    const struct {
        size_t bytes;
        SectorRuns writes;
        Strings progress;  // of the one file, after the waiting text
    } cases[] = {
        {0, {}, {"0", "100"}},
        {100, {{0, 1}}, {"0", "100"}},
        {700, {{0, 2}}, {"0", "100"}},
        {4096 + 700, {{0, 8}, {8, 2}}, {"0", "85", "100"}},
        {12288 + 1, {{0, 8}, {8, 8}, {16, 8}, {24, 1}}, {"0", "33", "66", "99", "100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        Configure(UsbDiskFaults{});
        DiskJobArgs args;
        args.image1 = MakeImage("odd.bin", c.bytes, 7);
        ModelessOutcome out = RunModeless(args);
        Strings expected = {"Wait USB disk to download odd.bin ...|0"};
        for (const auto& p : c.progress)
            expected.push_back("odd.bin|" + p);
        expected.push_back("Write success.|-2");
        EXPECT_EQ(out.status, expected);
        EXPECT_EQ(Writes(), c.writes);
        EXPECT_TRUE(SameBytes(DiskBytes(), ExpectedDisk({{args.image1, 0}})));
    }
}

TEST_F(DiskJobFaults, PartialLastSectorModal)
{
    DiskJobArgs args;
    args.image1 = MakeImage("odd.bin", 5000, 7);
    args.image2Offset = MiB + 300;
    args.image2 = MakeImage("odd2.bin", 1234, 8);
    ModalOutcome out = RunModal(args);
    EXPECT_EQ(out.result, 0);
    EXPECT_TRUE(out.boxes.empty());
    EXPECT_TRUE(SameBytes(DiskBytes(), ExpectedDisk({{args.image1, 0}, {*args.image2, MiB + 300}})));
}

// A disk of 4 GiB or more holds a layout that needs 4 GiB - 511 bytes; a disk one
// sector short of 4 GiB does not.
TEST_F(DiskJobFaults, DisksOfFourGigabytesAndMore)
{
    const struct {
        DWORD sectors;
        bool accepted;
    } cases[] = {{8388607, false}, {8388608, true}, {8388609, true}, {16777216, true}, {0xFFFFFFFF, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sectors);
        Configure(Reporting(c.sectors));
        DiskJobArgs args;
        args.image1 = MakeImage("one.bin", 4096, 1);
        args.image2Offset = 0xFFFFFE01;
        ModelessOutcome out = RunModeless(args);
        if (c.accepted)
            EXPECT_EQ(out.status.back(), "Write success.|-2");
        else
            EXPECT_EQ(out.status, (Strings{"Flash size (4095MB) not enough.|-1", "Write fail.|-1"}));
    }
}

// Layouts whose end lies beyond 4 GiB are refused before anything is written, also on
// a disk that reports the largest size: their positions would wrap onto the first image.
TEST_F(DiskJobFaults, LayoutsBeyondFourGigabytes)
{
    const struct {
        const char* name;
        DWORD offset2;
        DWORD length2;
        size_t image2Bytes;  // 0: no second image
        size_t image3Bytes;  // 0: no third image
    } cases[] = {
        {"offset and room of the second", 0xFFFFF000, 8192, 4096, 0},
        {"the third image's length", 0xFFFF0000, 0x8000, 4096, 0x10000},
        {"the third image without a second", 0xFFFF0000, 0, 0, 0x10001},
        {"the second image longer than its room", 0xFFFFF000, 0, 8192, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(Reporting(0xFFFFFFFF));
        DiskJobArgs args;
        args.image1 = MakeImage("one.bin", 8192, 1);
        args.image2Offset = c.offset2;
        args.image2Length = c.length2;
        if (c.image2Bytes)
            args.image2 = MakeImage("two.bin", c.image2Bytes, 2);
        if (c.image3Bytes)
            args.image3 = MakeImage("three.bin", c.image3Bytes, 3);
        ModelessOutcome out = RunModeless(args);
        EXPECT_EQ(out.status, (Strings{std::string(kLayoutTooLarge) + "|-1", "Write fail.|-1"}));
        EXPECT_TRUE(Writes().empty());
        EXPECT_TRUE(SameBytes(DiskBytes(), ExpectedDisk({})));
    }
}

TEST_F(DiskJobFaults, LayoutBeyondFourGigabytesModal)
{
    Configure(Reporting(0xFFFFFFFF));
    DiskJobArgs args;
    args.image1 = MakeImage("one.bin", 8192, 1);
    args.image2Offset = 0xFFFFF000;
    args.image2Length = 8192;
    ModalOutcome out = RunModal(args);
    EXPECT_EQ(out.result, 1);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0].text, kLayoutTooLarge);
    EXPECT_EQ(out.boxes[0].caption, "Error");
    EXPECT_TRUE(Writes().empty());
}

// A first image of 4 GiB and more: its length's low 32 bits would have the job write a
// few bytes and report success.
TEST_F(DiskJobFaults, ImageOfFourGigabytesIsRefused)
{
    Configure(Reporting(0xFFFFFFFF));
    DiskJobArgs args;
    args.image1 = m_dir + "huge.bin";
    ASSERT_TRUE(MakeSparseFile(args.image1, 0x100000000ull + 4096));
    ModelessOutcome out = RunModeless(args);
    DeleteFileA(args.image1.c_str());
    EXPECT_EQ(out.status, (Strings{std::string(kLayoutTooLarge) + "|-1", "Write fail.|-1"}));
    EXPECT_TRUE(Writes().empty());
}

// A third image that cannot be opened adds nothing to the size needed; the job writes
// the first two and then fails on it.
TEST_F(DiskJobFaults, MissingThirdImage)
{
    DiskJobArgs args;
    args.image1 = MakeImage("one.bin", 4096, 1);
    args.image2Offset = MiB;
    args.image2 = MakeImage("two.bin", 4096, 2);
    args.image2Length = 4096;
    args.image3 = m_dir + "absent.bin";
    ModelessOutcome out = RunModeless(args);
    EXPECT_EQ(out.status.back(), "Write fail.|-1");
    EXPECT_EQ(Writes(), (SectorRuns{{0, 8}, {2048, 8}}));
}
