// The removable-disk job through libtolvawriter's C API on a fixture disk (a plain file
// standing in for its node): the statuses in order and the bytes landed, the refusals of
// a disk the user cannot have meant with the disk's bytes compared before and after, and
// a disk not there or too small. The cases and texts are the Windows suite's.
#include <algorithm>
#include <cerrno>

#include "library_host.h"
#include "linux/disk_judgement.h"

namespace {

constexpr size_t kDiskBytes = 2 * 1024 * 1024;
constexpr int kImage2Offset = 1048576;

class DiskJobTest : public LibraryHost {
protected:
    DiskJobTest()
    {
        FixtureDisk stick;
        stick.partitions = {"sdb1", "sdb2"};
        tree.AddDisk(stick, kDiskBytes);
        FixtureDisk fixed;
        fixed.block = "sda";
        fixed.minor = 0;
        fixed.port = "";
        fixed.removable = false;
        tree.AddDisk(fixed, kDiskBytes);
        tree.AddPlainFile("disk.img");
        one = MakeFile("first.img", 4096, 1);
        two = MakeFile("second.img", 12288, 2);
    }

    int WriteDisk(const std::string& name, int image2Offset = kImage2Offset, int wait = 0)
    {
        const std::string first = Path("first.img");
        const std::string second = Path("second.img");
        return TolvaWriteToRemovableDisk(name.c_str(), 0, nullptr, nullptr, first.c_str(), image2Offset,
                                         second.c_str(), 12288, nullptr, &Record, this, wait);
    }

    static void Record(void* host, const char* text, int code)
    {
        static_cast<DiskJobTest*>(host)->Recorded(text, code);
    }
    void Recorded(const char* text, int code) { statuses.push_back(std::string(text) + "|" + std::to_string(code)); }

    std::vector<std::string> statuses;  // of this fixture's own calls, on one thread at a time
    Bytes one, two;
};

TEST_F(DiskJobTest, ImagesLandAtTheirPlacesWithTheStatusesInOrder)
{
    const Bytes before = ReadBytes(tree.Node("sdb"));
    const uint32_t lastOfEither = std::max(LastSerial(TOLVA_JOB_DISK), LastSerial(TOLVA_JOB_DEVICE));
    EXPECT_EQ(0, WriteDisk(tree.Node("sdb")));
    ASSERT_TRUE(Finish(TOLVA_JOB_DISK));
    const std::vector<std::string> expected = {
        "Wait USB disk to download first.img ...|0",
        "first.img|0",
        "first.img|100",
        "Wait USB disk to download second.img ...|0",
        "second.img|0",
        "second.img|33",
        "second.img|66",
        "second.img|100",
        "Write success.|-2",
    };
    EXPECT_EQ(expected, statuses) << Join(statuses);
    Bytes after = ReadBytes(tree.Node("sdb"));
    ASSERT_EQ(kDiskBytes, after.size());
    EXPECT_EQ(one, Bytes(after.begin(), after.begin() + 4096));
    EXPECT_EQ(two, Bytes(after.begin() + kImage2Offset, after.begin() + kImage2Offset + 12288));
    // Nothing else changed.
    std::copy(before.begin(), before.begin() + 4096, after.begin());
    std::copy(before.begin() + kImage2Offset, before.begin() + kImage2Offset + 12288, after.begin() + kImage2Offset);
    EXPECT_TRUE(before == after);
    const TOLVA_JOB_REPORT report = Report();
    EXPECT_EQ(TOLVA_JOB_DISK, report.jobKind);
    EXPECT_EQ(0, report.result);
    // One count for both kinds: the next number after the last job of either.
    EXPECT_EQ(lastOfEither + 1, report.jobSerial);
    EXPECT_EQ(report.jobSerial, LastSerial(TOLVA_JOB_DISK));
    EXPECT_EQ(4096u, report.bytesDone[0]);
    EXPECT_EQ(12288u, report.bytesDone[1]);
}

// A disk the user cannot have meant is refused at the call with one line that names it:
// no job starts, no serial is taken, and not a byte of it changes.
TEST_F(DiskJobTest, ADiskTheUserCannotHaveMeantIsRefusedAndKeepsEveryByte)
{
    const struct {
        const char* name;
        std::string disk;
        std::string mounts;
        std::string says;
    } cases[] = {
        {"a partition", tree.Node("sdb1"), "", tree.Node("sdb1") + " is a partition of " + tree.Node("sdb")},
        {"a plain file", tree.Node("disk.img"), "", tree.Node("disk.img") + " is not a block device"},
        {"a mounted partition", tree.Node("sdb"), "36 25 8:17 / /media/stick rw - vfat " + tree.Node("sdb1") + " rw\n",
         tree.Node("sdb") + " (USB 2-1, removable, 16 MiB, Tolva Stick) has a mounted partition"},
        {"the root's disk", tree.Node("sdb"), "22 1 8:18 / / rw - ext4 " + tree.Node("sdb2") + " rw\n",
         tree.Node("sdb") + " (USB 2-1, removable, 16 MiB, Tolva Stick) holds / ("},
        {"a fixed disk", tree.Node("sda"), "", tree.Node("sda") + " (not USB, fixed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        tree.mountInfo = c.mounts;
        const std::string standIn = c.disk;
        const Bytes before = ReadBytes(standIn);
        const uint32_t serial = LastSerial(TOLVA_JOB_DISK);
        EXPECT_EQ(1, WriteDisk(c.disk));
        ASSERT_EQ(1u, statuses.size()) << Join(statuses);
        EXPECT_EQ(0u, statuses[0].find(c.says)) << statuses[0];
        EXPECT_EQ("|-1", statuses[0].substr(statuses[0].size() - 3));
        EXPECT_EQ(serial, LastSerial(TOLVA_JOB_DISK));
        EXPECT_EQ(before, ReadBytes(standIn));
    }
    // The same disk with nothing of it mounted is written.
    tree.mountInfo = "";
    statuses.clear();
    EXPECT_EQ(0, WriteDisk(tree.Node("sdb"), kImage2Offset, 1));
    EXPECT_EQ("Write success.|-2", statuses.back()) << Join(statuses);
}

// A disk not there yet is looked for as long as the DLL's job looks for its disk; one
// mounted between the call and the job's opening is refused there. Either way the job
// tells why, naming the disk, before it fails; and nothing is written.
TEST_F(DiskJobTest, ADiskThatIsNotThereOrBecameMountedFailsTheJobWithItsReason)
{
    const struct {
        const char* name;
        std::string disk;
        bool mountAfterCall;
        std::string notice;
        uint32_t errorCode;
    } cases[] = {
        {"no such node", tree.Node("sdx"), false, "the disk " + tree.Node("sdx") + " cannot be looked at", ENOENT},
        {"mounted after the call", tree.Node("sdb"), true,
         tree.Node("sdb") + " (USB 2-1, removable, 16 MiB, Tolva Stick) has a mounted partition",
         linuxside::DISK_ERROR_MOUNTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        const Bytes before = ReadBytes(tree.Node("sdb"));
        // The call's judgement reads the mount table once; the job's first opening next.
        if (c.mountAfterCall)
            tree.MountLater("36 25 8:17 / /media/stick rw - vfat " + tree.Node("sdb1") + " rw\n", 1);
        EXPECT_EQ(1, WriteDisk(c.disk, kImage2Offset, 1));
        ASSERT_GE(statuses.size(), 3u) << Join(statuses);
        const size_t n = statuses.size();
        EXPECT_EQ("USB disk open failed.|-1", statuses[n - 2]) << Join(statuses);
        EXPECT_EQ("Write fail.|-1", statuses[n - 1]);
        EXPECT_EQ(0u, statuses[n - 3].find(c.notice)) << statuses[n - 3];
        EXPECT_EQ("|-3", statuses[n - 3].substr(statuses[n - 3].size() - 3));
        EXPECT_EQ(c.errorCode, Report().errorCode);
        EXPECT_EQ(before, ReadBytes(tree.Node("sdb")));
    }
}

TEST_F(DiskJobTest, ALayoutTheDiskCannotHoldIsRefusedBeforeAnyByteMoves)
{
    const Bytes before = ReadBytes(tree.Node("sdb"));
    EXPECT_EQ(1, WriteDisk(tree.Node("sdb"), 4 * 1048576, 1));
    EXPECT_EQ((std::vector<std::string>{"Flash size (2MB) not enough.|-1", "Write fail.|-1"}), statuses)
        << Join(statuses);
    EXPECT_EQ(before, ReadBytes(tree.Node("sdb")));
}

}  // namespace
