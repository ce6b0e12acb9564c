// The removable-disk job's targets through the tool: `disks`, --disk as a number, a
// letter or a path, the refusals before the DLL is called (one line on stderr, exit 2,
// every disk's bytes as they were) and the line that says what is written where. The
// disks are a dry run's virtual storage (a disks.txt in the --virtual folder).
#include <gtest/gtest.h>

#include <map>

#include "tool_fixture.h"

namespace {

constexpr size_t kDiskBytes = 4096 * 512;
constexpr int kImage2Offset = 131072;

// A system disk (C:), a fixed SATA disk (D:), a USB stick with a mounted FAT volume (F:),
// on which a file may be open.
struct DiskMachine {
    JobFiles files;
    std::string dir = files.dir + "disks";
    std::string one = files.dir + "one.img";
    std::string two = files.dir + "two.img";
    std::vector<uint8_t> oneBytes = PatternBytes(48 * 1024 + 100, 21);
    std::vector<uint8_t> twoBytes = PatternBytes(20 * 1024, 22);

    explicit DiskMachine(bool fileOpenOnStick)
    {
        CreateDirectoryA(dir.c_str(), nullptr);
        for (int d = 0; d < 3; ++d)
            WriteFileBytes(DiskFile(d), PatternBytes(kDiskBytes, 0xD00 + d));
        SetFileOpen(fileOpenOnStick);
        WriteFileBytes(one, oneBytes);
        WriteFileBytes(two, twoBytes);
    }

    void SetFileOpen(bool open) const
    {
        WriteText(dir + "\\disks.txt", "disk 0 4096 sata fixed Tolva System Disk\n"
                                       "disk 1 4096 sata fixed Tolva Data Disk\n"
                                       "disk 2 4096 usb removable Tolva Stick\n"
                                       "volume C 0 64 4032\n"
                                       "volume D 1 64 4032\n"
                                       "volume F 2 64 4032" +
                                           std::string(open ? " open-file\n" : "\n"));
    }

    std::string DiskFile(int d) const { return dir + "\\disk" + std::to_string(d) + ".img"; }
    std::map<int, std::vector<uint8_t>> AllBytes() const
    {
        std::map<int, std::vector<uint8_t>> all;
        for (int d = 0; d < 3; ++d)
            all[d] = ReadFileBytes(DiskFile(d));
        return all;
    }

    std::vector<std::string> Job(const std::string& disk) const
    {
        return {"--virtual", dir, "--progress", "lines", "disk", "--disk", disk, "--image1", one, "--image2", two,
                "--image2-offset", std::to_string(kImage2Offset)};
    }
};

}  // namespace

TEST(ToolDisks, ListsEachDiskWithItsVolumesAndWhetherAJobMayWriteIt)
{
    DiskMachine m(false);
    const ToolRun run = RunTool({"--virtual", m.dir, "disks"});
    ASSERT_EQ(0u, run.exitCode) << Describe(run);
    const std::vector<std::string> lines = SplitLines(run.out, false);
    ASSERT_GE(lines.size(), 4u) << Describe(run);
    const std::vector<std::vector<std::string>> expected = {
        {"0 ", "2 MiB", "SATA", "fixed", "Tolva System Disk", "C:", "no: holds the running Windows (C: holds the Windows folder)"},
        {"1 ", "2 MiB", "SATA", "fixed", "Tolva Data Disk", "D:", "only named on purpose: --disk fixed:1"},
        {"2 ", "2 MiB", "USB", "removable", "Tolva Stick", "F:", "yes"},
    };
    for (size_t i = 0; i < expected.size(); ++i)
        for (const std::string& part : expected[i])
            EXPECT_TRUE(Contains(lines[i + 1], part)) << part << " in " << lines[i + 1];
}

TEST(ToolDisks, ADiskThatUsbDiskWouldRefuseIsRefusedBeforeTheDllWithEveryByteUnchanged)
{
    struct Case {
        const char* disk;
        bool fileOpen;
        const char* says;
    };
    const Case cases[] = {
        {"0", false, "--disk 0 is refused: disk 0 (\\\\.\\PhysicalDrive0, SATA, fixed, 2 MiB, Tolva System Disk; C:) holds "
                     "the running Windows (C: holds the Windows folder): it is never written"},
        {"fixed:0", false, "holds the running Windows"},
        {"C:", false, "\\\\.\\C: holds the Windows folder: the disk of the running Windows is never written"},
        {"\\\\.\\C:", false, "\\\\.\\C: holds the Windows folder"},
        {"1", false, "disk 1 (\\\\.\\PhysicalDrive1, SATA, fixed, 2 MiB, Tolva Data Disk; D:) is neither removable nor on "
                     "USB: to write it on purpose, name it fixed:\\\\.\\PhysicalDrive1"},
        {"d:", false, "is neither removable nor on USB"},
        {"2", true, "--disk 2 is refused: disk 2 (\\\\.\\PhysicalDrive2, USB, removable, 2 MiB, Tolva Stick; F:): F: "
                    "cannot be locked: a program has a file open on it; close it (error 5)"},
        {"F:", true, "F: cannot be locked"},
        {"7", false, "\\\\.\\PhysicalDrive7 cannot be opened (error 2)"},
        {"fixed:F:", false, "is not a disk by its number"},
        {"\\\\.\\Harddisk0Partition1", false, "names a device that is neither a disk"},
        {"F", false, "--disk F: no such image file (a disk is named by its number, a drive by its letter as F:)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        DiskMachine m(c.fileOpen);
        const auto before = m.AllBytes();
        const ToolRun run = RunTool(m.Job(c.disk));
        EXPECT_EQ(kBadArgument, run.exitCode) << Describe(run);
        EXPECT_EQ(0u, run.err.find("tolvawrite: --disk " + std::string(c.disk))) << Describe(run);
        EXPECT_TRUE(Contains(run.err, c.says)) << Describe(run);
        EXPECT_EQ(1u, SplitLines(run.err, false).size()) << "one line: " << Describe(run);
        EXPECT_FALSE(Contains(run.out, "job 1")) << "the DLL was not called: " << Describe(run);
        EXPECT_TRUE(before == m.AllBytes()) << "no byte of any disk changed";
    }
}

// Without a dry run the disks are Wine's: C: is the prefix's drive, the disk of the
// running Windows as far as the tool can tell.
TEST(ToolDisks, WinesOwnDriveCIsRefused)
{
    DiskMachine m(false);
    for (const char* disk : {"\\\\.\\C:", "C:", "0"}) {
        SCOPED_TRACE(disk);
        const ToolRun run = RunTool({"disk", "--disk", disk, "--image1", m.one});
        EXPECT_EQ(kBadArgument, run.exitCode) << Describe(run);
        EXPECT_TRUE(Contains(run.err, "--disk " + std::string(disk) + " is refused: ")) << Describe(run);
        EXPECT_EQ(1u, SplitLines(run.err, false).size()) << Describe(run);
        EXPECT_FALSE(Contains(run.out, "job 1")) << Describe(run);
    }
}

TEST(ToolDisks, TheStickIsWrittenAndReadBackOnceTheFileOnItIsClosed)
{
    struct Case {
        const char* disk;
        int written;  // the disk that takes the images
        const char* where;
    };
    const Case cases[] = {
        {"2", 2, "to disk 2 (\\\\.\\PhysicalDrive2, USB, removable, 2 MiB, Tolva Stick; F:)"},
        {"F:", 2, "to disk 2 (\\\\.\\PhysicalDrive2"},
        {"\\\\.\\PhysicalDrive2", 2, "to disk 2 (\\\\.\\PhysicalDrive2"},
        {"fixed:1", 1, "to disk 1 (\\\\.\\PhysicalDrive1, SATA, fixed, 2 MiB, Tolva Data Disk; D:)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        DiskMachine m(c.written == 2);
        auto expected = m.AllBytes();
        if (c.written == 2) {
            ASSERT_EQ(kBadArgument, RunTool(m.Job(c.disk)).exitCode) << "a file is open on F:";
            m.SetFileOpen(false);
        }
        const ToolRun run = RunTool(m.Job(c.disk));
        ASSERT_EQ(0u, run.exitCode) << Describe(run);
        const std::string line = SplitLines(run.out, false).at(0);
        EXPECT_EQ(0u, line.find("disk: writing one.img (49252 bytes) at byte 0, two.img (20480 bytes) at byte 131072 "))
            << line;
        EXPECT_TRUE(Contains(line, c.where)) << line;
        std::vector<uint8_t>& disk = expected[c.written];
        std::copy(m.oneBytes.begin(), m.oneBytes.end(), disk.begin());
        std::copy(m.twoBytes.begin(), m.twoBytes.end(), disk.begin() + kImage2Offset);
        EXPECT_TRUE(expected == m.AllBytes()) << "the images on their disk, every other byte as it was";
    }
}

TEST(ToolDisks, AnImageFileIsWrittenAsADryRun)
{
    DiskMachine m(false);
    const std::string image = m.files.dir + "disk.img";
    std::vector<uint8_t> expected = PatternBytes(kDiskBytes, 0xD15C);
    WriteFileBytes(image, expected);
    const ToolRun run = RunTool({"--progress", "lines", "disk", "--disk", image, "--image1", m.one});
    ASSERT_EQ(0u, run.exitCode) << Describe(run);
    EXPECT_TRUE(Contains(run.out, "disk: writing one.img (49252 bytes) at byte 0 to the image file " + image + " (2 MiB)"))
        << Describe(run);
    std::copy(m.oneBytes.begin(), m.oneBytes.end(), expected.begin());
    EXPECT_TRUE(expected == ReadFileBytes(image));
}
