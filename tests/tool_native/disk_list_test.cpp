// The native disks list on a fixture sysfs: which disks it shows, what it says of each
// (the library's judgement as the Windows list words it), and that listing leaves every
// disk's bytes as they were.
#include <gtest/gtest.h>

#include "disk_list.h"
#include "sysfs_fixture.h"

namespace {

std::string MountLine(const std::string& number, const std::string& point, const std::string& source)
{
    return "36 25 " + number + " / " + point + " rw,relatime shared:1 - ext4 " + source + " rw\n";
}

struct ListCase {
    const char* name;
    std::string mounts;  // with DEV for the fixture's dev folder
    std::string swaps;
    const char* volumes;
    const char* verdict;  // the start of what the list says of the stick
};

class DiskList : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.AddStickAndFixedDisk(4096);
    }

    const ListedDisk* Find(const std::vector<ListedDisk>& disks, const std::string& name) const
    {
        for (const ListedDisk& d : disks)
            if (d.node == tree.Node(name))
                return &d;
        return nullptr;
    }

    SysfsFixture tree;
};

TEST_F(DiskList, EachDiskIsJudgedAsADiskJobWouldBeAndKeepsItsBytes)
{
    const std::string swapsHead = tree.swaps;
    const ListCase cases[] = {
        {"a free USB stick", "", "", "-", "yes"},
        {"a mounted partition", MountLine("8:17", "/media/stick", "DEV/sdb1"), "", "/media/stick",
         "no: DEV/sdb (USB 2-1, removable, 16 MiB, Tolva Stick) has a mounted partition"},
        {"the root and another mount", MountLine("8:17", "/media/stick", "DEV/sdb1") + MountLine("8:18", "/", "DEV/sdb2"),
         "", "/media/stick /", "no: DEV/sdb (USB 2-1, removable, 16 MiB, Tolva Stick) holds / (DEV/sdb2)"},
        {"a swap partition", "", "DEV/sdb2\tpartition\t1024\t0\t-2\n", "-", "no: DEV/sdb (USB 2-1, removable, 16 MiB, "
                                                                           "Tolva Stick) holds a swap area"},
        {"a file system without a device number", MountLine("0:45", "/data", "DEV/sdb1"), "", "/data",
         "no: DEV/sdb (USB 2-1, removable, 16 MiB, Tolva Stick) has a mounted partition (DEV/sdb1 on /data)"},
        {"another disk's root", MountLine("8:1", "/", "DEV/sda1"), "", "-", "yes"},
    };
    const std::vector<uint8_t> stickBefore = ReadBytes(tree.Node("sdb"));
    const std::vector<uint8_t> fixedBefore = ReadBytes(tree.Node("sda"));
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        tree.mountInfo = tree.Fill(c.mounts);
        tree.swaps = swapsHead + tree.Fill(c.swaps);
        const std::vector<ListedDisk> disks = ListedDisks(tree, tree.dev());
        const ListedDisk* stick = Find(disks, "sdb");
        ASSERT_NE(stick, nullptr);
        EXPECT_EQ(stick->bus, "USB 2-1");
        EXPECT_EQ(stick->kind, "removable");
        EXPECT_EQ(stick->bytes, 16u * 1024 * 1024);
        EXPECT_EQ(stick->model, "Tolva Stick");
        EXPECT_EQ(stick->volumes, c.volumes);
        EXPECT_EQ(stick->verdict.rfind(tree.Fill(c.verdict), 0), 0u) << stick->verdict;
        EXPECT_EQ(ReadBytes(tree.Node("sdb")), stickBefore);
        EXPECT_EQ(ReadBytes(tree.Node("sda")), fixedBefore);
    }
}

// A fixed disk is told with the name that writes it on purpose, unless it is refused
// even so; a partition, and what the system builds on disks, are no disks of the list.
TEST_F(DiskList, AFixedDiskIsNamedOnPurposeAndOnlyWholeDisksOnADeviceAreListed)
{
    tree.AddHolder("sdb1", "dm-0", 0);
    std::vector<ListedDisk> disks = ListedDisks(tree, tree.dev());
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].node, tree.Node("sda"));  // in name order
    EXPECT_EQ(disks[0].bus, "-");
    EXPECT_EQ(disks[0].kind, "fixed");
    EXPECT_EQ(disks[0].verdict, "only named on purpose: --disk fixed:" + tree.Node("sda") +
                                    " (neither removable nor on USB)");
    EXPECT_EQ(disks[1].verdict.rfind("no: " + tree.Node("sdb") + " (USB 2-1", 0), 0u) << disks[1].verdict;
    EXPECT_NE(disks[1].verdict.find("is in use by dm-0"), std::string::npos) << disks[1].verdict;

    tree.mountInfo = tree.Fill(MountLine("8:0", "/boot", "DEV/sda"));
    disks = ListedDisks(tree, tree.dev());
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].verdict.rfind("no: " + tree.Node("sda"), 0), 0u) << disks[0].verdict;
    EXPECT_NE(disks[0].verdict.find("holds /boot"), std::string::npos) << disks[0].verdict;
}

TEST(DiskListText, KeepsTheColumnsOfTheWindowsListAndSaysWhenThereIsNoDisk)
{
    EXPECT_EQ(DiskListText({}).substr(DiskListText({}).find('\n') + 1), "no disk is present\n");
    ListedDisk unknown{"/dev/sdc", 0, "USB 1-4", "removable", "-", "-", "yes"};
    ListedDisk longName{"/dev/nvme0n1", 1024, "-", "fixed", "A vendor with a name longer than its column",
                        "/ /boot /boot/efi", "no: why"};
    const std::string text = DiskListText({unknown, longName});
    const size_t verdictAt = text.find("a disk job may write it");
    const size_t second = text.find('\n') + 1;
    EXPECT_EQ(text.substr(0, 4), "disk");
    EXPECT_EQ(text.substr(second, text.find('\n', second) - second).find("yes"), verdictAt)
        << "the verdict column lines up:\n" << text;
    EXPECT_NE(text.find("/dev/sdc     ?          USB 1-4"), std::string::npos) << "an unknown size is '?':\n" << text;
    // A text longer than its column is kept whole, not cut.
    EXPECT_NE(text.find("A vendor with a name longer than its column / /boot /boot/efi no: why"), std::string::npos)
        << text;
}

}  // namespace
