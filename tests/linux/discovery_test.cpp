// Discovery on a fixture sysfs tree: which disks are USB mass-storage disks, their names
// and nodes, and their port order.
#include <gtest/gtest.h>

#include "linux/port_slots.h"
#include "linux/usb_disks.h"
#include "sysfs_fixture.h"

using namespace linuxside;

namespace {

FixtureDisk Disk(const std::string& block, unsigned minor, const std::string& port, const std::string& generic)
{
    FixtureDisk disk;
    disk.block = block;
    disk.minor = minor;
    disk.port = port;
    disk.generic = generic;
    return disk;
}

std::vector<std::string> Ports(const std::vector<UsbDisk>& disks)
{
    std::vector<std::string> ports;
    for (const UsbDisk& disk : disks)
        ports.push_back(disk.port + "=" + disk.blockName);
    return ports;
}

TEST(Discovery, AUsbMassStorageDiskIsNamedByItsPortWithItsNodesAndNames)
{
    SysfsFixture tree;
    FixtureDisk disk = Disk("sdb", 16, "2-1.3", "sg2");
    tree.AddDisk(disk);
    const std::vector<UsbDisk> found = FindUsbDisks({tree.sysfs(), tree.dev()});
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ("2-1.3", found[0].port);
    EXPECT_EQ(tree.dev() + "/sdb", found[0].disk);
    EXPECT_EQ(tree.dev() + "/sg2", found[0].generic);
    EXPECT_EQ("Tolva", found[0].vendor);  // the blanks of the SCSI fields left out
    EXPECT_EQ("Stick", found[0].product);
    EXPECT_EQ("0001", found[0].serial);
    EXPECT_EQ("2-1.3", MassStoragePort(tree.sysfs(), "sdb"));
}

TEST(Discovery, OnlyDisksBelowAMassStorageInterfaceCountInPortOrder)
{
    SysfsFixture tree;
    tree.AddDisk(Disk("sda", 0, "", "sg0"));           // behind an ATA host
    tree.AddDisk(Disk("sdb", 16, "2-1.10", "sg1"));
    tree.AddDisk(Disk("sdc", 32, "2-1.9", "sg2"));
    tree.AddDisk(Disk("sdd", 48, "1-4", "sg3"));
    FixtureDisk hid = Disk("sde", 64, "3-1", "sg4");
    hid.interfaceClass = 3;                             // not mass storage
    tree.AddDisk(hid);
    FixtureDisk bare = Disk("sdf", 80, "3-2", "");      // no sg node: listed, without one
    bare.serial = "";
    tree.AddDisk(bare);
    tree.AddDisk(Disk("sdg", 96, "2-1.9", "sg6"));      // a second unit of 2-1.9
    const std::vector<UsbDisk> found = FindUsbDisks({tree.sysfs(), tree.dev()});
    EXPECT_EQ((std::vector<std::string>{"1-4=sdd", "2-1.9=sdc", "2-1.10=sdb", "3-2=sdf"}), Ports(found));
    ASSERT_EQ(4u, found.size());
    EXPECT_EQ("", found[3].generic);
    EXPECT_EQ("", found[3].serial);
    EXPECT_EQ("", MassStoragePort(tree.sysfs(), "sda"));
    EXPECT_EQ("", MassStoragePort(tree.sysfs(), "sde"));
}

TEST(Discovery, AnEmptyOrMissingTreeHasNoDisks)
{
    SysfsFixture tree;
    EXPECT_TRUE(FindUsbDisks({tree.sysfs(), tree.dev()}).empty());
    EXPECT_TRUE(FindUsbDisks({tree.sysfs() + "/none", tree.dev()}).empty());
}

// A port keeps its slot while it is away, so that a chip that comes back on it as a new
// disk is searched in the same slot; a full table gives a slot of an absent port.
TEST(Discovery, PortsKeepTheirSlotsAndAFullTableReusesAnAbsentPorts)
{
    PortSlots slots;
    EXPECT_EQ(2, slots.SlotOf("2-1", {"2-1"}));
    EXPECT_EQ(3, slots.SlotOf("2-2", {"2-1", "2-2"}));
    EXPECT_EQ(2, slots.SlotOf("2-1", {}));
    EXPECT_EQ("2-2", slots.PortOf(3));
    std::vector<std::string> present = {"2-2"};
    for (int i = 4; i <= PortSlots::LAST_SLOT; ++i) {
        const std::string port = "3-" + std::to_string(i);
        present.push_back(port);
        EXPECT_EQ(i, slots.SlotOf(port, present));
    }
    EXPECT_EQ(2, slots.SlotOf("4-1", present));  // 2-1 is away: its slot is given
    present.push_back("4-1");
    EXPECT_EQ(std::nullopt, slots.SlotOf("4-2", present));
    EXPECT_EQ("", slots.PortOf(1));
    EXPECT_EQ("", slots.PortOf(26));
}

// A pinned slot keeps its port while the port is away (a chip restarting off the bus, a
// port a host chose): a new port on a full table gets another absent port's slot, or
// none, and never the pinned one; once unpinned (as often as pinned) it may be given.
TEST(Discovery, APinnedSlotIsNeverGivenToAnotherPort)
{
    PortSlots slots;
    std::vector<std::string> ports;
    for (int slot = PortSlots::FIRST_SLOT; slot <= PortSlots::LAST_SLOT; ++slot) {
        ports.push_back("5-" + std::to_string(slot));
        ASSERT_EQ(slot, slots.SlotOf(ports.back(), ports));
    }
    slots.Pin(2);  // 5-2 restarts off the bus
    slots.Pin(2);
    slots.Pin(3);  // 5-3 is away too, and chosen
    std::vector<std::string> present(ports.begin() + 2, ports.end());
    EXPECT_EQ(std::nullopt, slots.SlotOf("6-1", present));
    slots.Unpin(3);
    EXPECT_EQ(3, slots.SlotOf("6-1", present));
    present.push_back("6-1");
    slots.Unpin(2);
    EXPECT_EQ(std::nullopt, slots.SlotOf("6-2", present)) << "pinned twice, unpinned once";
    EXPECT_EQ("5-2", slots.PortOf(2));
    slots.Unpin(2);
    EXPECT_EQ(2, slots.SlotOf("6-2", present));
    slots.Unpin(2);  // more unpins than pins, and slots out of range, change nothing
    slots.Pin(0);
    slots.Unpin(26);
    EXPECT_EQ("6-2", slots.PortOf(2));
}

}  // namespace
