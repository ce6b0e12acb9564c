// The disk judgement and the disk it guards: what is refused, how the refusal names the
// disk, and that a refused disk keeps every byte, judged on a fixture (a plain file
// standing in for each node).
#include <fcntl.h>

#include <gtest/gtest.h>

#include "linux/block_disk.h"
#include "linux/disk_judgement.h"
#include "linux/owned_fd.h"
#include "linux/system_uses.h"
#include "sysfs_fixture.h"

using namespace linuxside;

namespace {

constexpr size_t kDiskBytes = 64 * 1024;

// "36 35 0:45 / /media/x rw - vfat /dev/sdb1 rw": one mountinfo line.
std::string MountLine(const std::string& number, const std::string& point, const std::string& source)
{
    return "36 25 " + number + " / " + point + " rw,relatime shared:1 - ext4 " + source + " rw\n";
}

struct JudgementCase {
    const char* name;
    const char* node;    // under the fixture's dev, or a path of its own
    std::string mounts;  // with DEV for the fixture's dev folder
    std::string swaps;
    bool refused;
    uint32_t error;
    const char* says;    // a part of the refusal's line
};

class DiskJudgementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.AddStickAndFixedDisk(kDiskBytes);
        tree.AddPlainFile("image.bin");
    }

    SysfsFixture tree;
};

TEST_F(DiskJudgementTest, EachRefusalNamesTheDiskAndARefusedDiskKeepsItsBytes)
{
    const std::string swapsHead = tree.swaps;
    const JudgementCase cases[] = {
        {"a removable USB disk", "sdb", "", "", false, 0, ""},
        {"a fixed disk named on purpose", "fixed:DEV/sda", "", "", false, 0, ""},
        {"a partition", "sdb1", "", "", true, DISK_ERROR_NOT_A_DISK, "DEV/sdb1 is a partition of DEV/sdb"},
        {"a plain file", "image.bin", "", "", true, DISK_ERROR_NOT_A_DISK, "DEV/image.bin is not a block device"},
        {"no such node", "sdz", "", "", true, ENOENT, "DEV/sdz cannot be looked at"},
        {"an empty name", "", "", "", true, ENOENT, "cannot be looked at"},
        {"a mounted partition", "sdb", MountLine("8:17", "/media/stick", "DEV/sdb1"), "", true, DISK_ERROR_MOUNTED,
         "DEV/sdb (USB 2-1, removable, 16 MiB, Tolva Stick) has a mounted partition (DEV/sdb1 on /media/stick)"},
        {"a mount point with a blank", "sdb", MountLine("8:18", "/media/my\\040stick", "DEV/sdb2"), "", true,
         DISK_ERROR_MOUNTED, "on /media/my stick"},
        {"a file system without a device number", "sdb", MountLine("0:45", "/data", "DEV/sdb1"), "", true,
         DISK_ERROR_MOUNTED, "(DEV/sdb1 on /data)"},
        {"the root", "sdb", MountLine("8:18", "/", "DEV/sdb2"), "", true, DISK_ERROR_SYSTEM_DISK,
         "DEV/sdb (USB 2-1, removable, 16 MiB, Tolva Stick) holds / (DEV/sdb2): it is never written"},
        {"the root among other mounts", "sdb",
         MountLine("8:17", "/media/stick", "DEV/sdb1") + MountLine("8:18", "/", "DEV/sdb2"), "", true,
         DISK_ERROR_SYSTEM_DISK, "holds / (DEV/sdb2)"},
        {"/usr", "sdb", MountLine("8:17", "/usr", "DEV/sdb1"), "", true, DISK_ERROR_SYSTEM_DISK, "holds /usr"},
        {"the EFI partition", "sdb", MountLine("8:17", "/boot/efi", "DEV/sdb1"), "", true, DISK_ERROR_SYSTEM_DISK,
         "holds /boot/efi"},
        {"a swap partition", "sdb", "", "DEV/sdb2\tpartition\t1024\t0\t-2\n", true, DISK_ERROR_SYSTEM_DISK,
         "holds a swap area (DEV/sdb2)"},
        {"a fixed disk", "sda", "", "", true, DISK_ERROR_FIXED_DISK,
         "DEV/sda (not USB, fixed, 16 MiB, ATA Some SSD) is neither removable nor on USB: to write it on purpose, "
         "name it fixed:DEV/sda"},
        {"another disk's mount", "sdb", MountLine("8:1", "/", "DEV/sda1"), "", false, 0, ""},
    };
    for (const JudgementCase& c : cases) {
        SCOPED_TRACE(c.name);
        tree.mountInfo = tree.Fill(c.mounts);
        tree.swaps = swapsHead + tree.Fill(c.swaps);
        const std::string node = std::string(c.node).find('/') == std::string::npos && *c.node
                                     ? tree.Node(c.node)
                                     : tree.Fill(c.node);
        const DiskVerdict verdict = JudgeDisk(node, tree);
        EXPECT_EQ(c.refused, verdict.refused) << verdict.text;
        EXPECT_EQ(c.error, verdict.error);
        EXPECT_NE(std::string::npos, verdict.text.find(tree.Fill(c.says))) << verdict.text;

        // The disk behind the name: a refused one is never opened, and nothing reaches it.
        const std::string standIn = node.rfind(FIXED_DISK_PREFIX, 0) == 0 ? node.substr(6) : node;
        const std::vector<uint8_t> before = ReadBytes(standIn);
        BlockDisk disk(tree);
        const core::DiskOpening opening = disk.Open(node);
        EXPECT_EQ(!c.refused, opening.opened);
        std::vector<uint8_t> sector(512, 0xA5);
        EXPECT_EQ(!c.refused, disk.WriteSectors(1, 1, sector.data()));
        disk.Close();
        const std::vector<uint8_t> after = ReadBytes(standIn);
        if (c.refused) {
            EXPECT_EQ(before, after);
        } else {
            ASSERT_EQ(before.size(), after.size());
            EXPECT_EQ(std::vector<uint8_t>(after.begin() + 512, after.begin() + 1024), sector);
        }
    }
}

// Whatever is built on the disk counts as the disk: a volume group on a partition that
// holds the root makes it the system's disk; one that is not mounted still holds it.
TEST_F(DiskJudgementTest, DevicesBuiltOnTheDiskCountAsTheDisk)
{
    tree.AddHolder("sdb1", "dm-0", 0);
    const std::vector<uint8_t> before = ReadBytes(tree.Node("sdb"));
    tree.mountInfo = MountLine("254:0", "/", "/dev/mapper/vg-root");
    DiskVerdict verdict = JudgeDisk(tree.Node("sdb"), tree);
    EXPECT_EQ(DISK_ERROR_SYSTEM_DISK, verdict.error) << verdict.text;
    EXPECT_NE(std::string::npos, verdict.text.find("holds / (/dev/mapper/vg-root)")) << verdict.text;
    tree.mountInfo = "";
    verdict = JudgeDisk(tree.Node("sdb"), tree);
    EXPECT_EQ(DISK_ERROR_IN_USE, verdict.error) << verdict.text;
    EXPECT_NE(std::string::npos, verdict.text.find("is in use by dm-0")) << verdict.text;
    BlockDisk disk(tree);
    EXPECT_FALSE(disk.Open(tree.Node("sdb")).opened);
    EXPECT_EQ(before, ReadBytes(tree.Node("sdb")));
}

// The node opened must be the device judged: the system's view takes a descriptor of
// anything but that block device (a file put in the node's place meanwhile) for another.
TEST(SystemDiskView, ADescriptorOfAnotherFileIsNotTheJudgedDisk)
{
    SysfsFixture tree;
    tree.AddPlainFile("standin");
    const int fd = ::open(tree.Node("standin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const linuxside::OwnedFd owner(fd);
    NodeFacts judged;
    judged.block = true;
    judged.major = 8;
    judged.minor = 16;
    EXPECT_FALSE(SystemDiskView().Matches(owner.Get(), judged));
    int error = 0;
    const std::optional<NodeFacts> facts = SystemDiskView().Node(tree.Node("standin"), &error);
    ASSERT_TRUE(facts);
    EXPECT_FALSE(facts->block);
    EXPECT_FALSE(SystemDiskView().Node(tree.Node("none"), &error));
    EXPECT_EQ(ENOENT, error);
}

// A node the view takes for another device than the one judged (here: a view that knows
// no file as the disk) is not opened for writing, and the refusal says so.
TEST_F(DiskJudgementTest, AnOpenedNodeThatIsNotTheJudgedDiskIsLetGo)
{
    class OtherFileView : public SysfsFixture {
    public:
        bool Matches(int, const NodeFacts&) const override { return false; }
    };
    OtherFileView view;
    FixtureDisk stick;
    view.AddDisk(stick, kDiskBytes);
    const std::vector<uint8_t> before = ReadBytes(view.Node("sdb"));
    BlockDisk disk(view);
    const core::DiskOpening opening = disk.Open(view.Node("sdb"));
    EXPECT_FALSE(opening.opened);
    EXPECT_EQ(DISK_ERROR_UNKNOWN, opening.error);
    EXPECT_EQ("the disk " + view.Node("sdb") + " changed after it was judged: it is not written",
              disk.LastVerdict().text);
    uint8_t sector[512] = {};
    EXPECT_FALSE(disk.WriteSectors(0, 1, sector));
    EXPECT_EQ(before, ReadBytes(view.Node("sdb")));
}

TEST(SystemUses, MountInfoAndSwapsReadAsTheKernelWritesThem)
{
    const std::vector<Mount> mounts = ParseMountInfo(
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "40 22 0:45 /sub /mnt/a\\040b rw master:3 - btrfs /dev/sdb1 rw\n"
        "garbage\n"
        "41 22 x:y / /bad rw - ext4 /dev/x rw\n");
    ASSERT_EQ(2u, mounts.size());
    EXPECT_EQ(8u, mounts[0].major);
    EXPECT_EQ(2u, mounts[0].minor);
    EXPECT_EQ("/", mounts[0].point);
    EXPECT_EQ("/dev/sda2", mounts[0].source);
    EXPECT_EQ("/mnt/a b", mounts[1].point);
    EXPECT_EQ("/dev/sdb1", mounts[1].source);
    EXPECT_EQ((std::vector<std::string>{"/dev/sda3", "/swap file"}),
              ParseSwaps("Filename Type Size Used Priority\n/dev/sda3 partition 1 0 -2\n/swap\\040file file 1 0 -3\n"));
    for (const char* point : {"/", "/usr", "/boot", "/boot/efi"})
        EXPECT_TRUE(IsSystemMountPoint(point)) << point;
    for (const char* point : {"/media/x", "/bootx", "/usr/local", "/home"})
        EXPECT_FALSE(IsSystemMountPoint(point)) << point;
}

}  // namespace
