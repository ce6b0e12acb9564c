// The SG_IO transport on a fixture tree, through the library: a node that cannot be
// opened is named in the job's notice and in TolvaOpenFailures, and a node that opens but
// is no SCSI generic device (its SG_IO fails) is no Tolva device.
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "linux/library/host_seam.h"
#include "linux/sg_transport.h"
#include "model_ports.h"
#include "sysfs_fixture.h"
#include "tolvawriter.h"

namespace {

class SgTransportTest : public ::testing::Test {
protected:
    SgTransportTest()
    {
        FixtureDisk stick;
        stick.generic = "sg1";
        tree.AddDisk(stick);
        world.clock = &clock;
        world.roots = {tree.sysfs(), tree.dev()};
        world.disks = &tree;
        EXPECT_TRUE(linuxside::UseHostWorld(world));
        EXPECT_EQ(0, TolvaSelectDevicePort(nullptr));
    }
    ~SgTransportTest() override { EXPECT_TRUE(linuxside::UseHostWorld(linuxside::RealWorld())); }

    static void Record(void* self, const char* text, int code)
    {
        static_cast<SgTransportTest*>(self)->statuses.push_back(std::string(text) + "|" + std::to_string(code));
    }

    SysfsFixture tree;
    InstantClock clock;
    linuxside::HostWorld world;
    std::vector<std::string> statuses;
};

TEST_F(SgTransportTest, ANodeThatCannotBeOpenedIsNamedBeforeTheJobFails)
{
    const struct {
        const char* name;
        bool folder;  // the node is a folder (else: missing)
        const char* why;
    } cases[] = {{"missing", false, "No such file or directory"}, {"a folder", true, "Is a directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        std::filesystem::remove_all(tree.Node("sg1"));
        if (c.folder)
            std::filesystem::create_directory(tree.Node("sg1"));
        const std::string line = "Cannot open " + tree.Node("sg1") + " (port 2-1): " + c.why;
        const std::string boot = tree.Node("boot.bin");
        WriteBytes(boot, PatternBytes(100, 1));
        EXPECT_EQ(1, TolvaWrite(0, boot.c_str(), boot.c_str(), nullptr, 0, nullptr, 0, 0, MODE_WRITE, 0, 0, &Record,
                                this, 1));
        const std::vector<std::string> expected = {"Wait USB device to download boot.bin ...|0", line + "|-3",
                                                   "USB device open failed.|-1", "Write fail.|-1"};
        EXPECT_EQ(expected, statuses);
        char text[256];
        EXPECT_EQ(static_cast<int>(line.size() + 1), TolvaOpenFailures(text, sizeof text));
        EXPECT_EQ(line + "\n", text);
        TOLVA_DEVICE_INFO devices[2];
        EXPECT_EQ(0, TolvaListDevices(nullptr, devices, 2));
        EXPECT_EQ(static_cast<int>(line.size() + 1), TolvaOpenFailures(text, 8));
        EXPECT_EQ(line.substr(0, 7), text);  // cut to the room given, NUL-terminated
        EXPECT_EQ(-1, TolvaOpenFailures(nullptr, 8));
    }
}

// A plain file where the sg node should be opens, but its SG_IO request fails: the probe
// fails, and the disk is no Tolva device.
TEST_F(SgTransportTest, ANodeWhoseRequestsFailIsNoTolvaDevice)
{
    WriteBytes(tree.Node("sg1"), {});
    linuxside::PortSlots slots;
    linuxside::SgTransport transport({tree.sysfs(), tree.dev()}, slots);
    const int slot = slots.SlotOf("2-1", {"2-1"}).value();
    core::Transport::Volume volume = transport.OpenVolume(slot);
    ASSERT_NE(nullptr, volume);
    EXPECT_TRUE(transport.OnUsbBus(volume));
    uint8_t cdb[10] = {0x06, 0x51, 0x01};
    uint8_t answer[8] = {0x5A};
    const core::Reply reply = transport.Send(volume, {cdb, core::DataDirection::In, answer, 8, false});
    EXPECT_FALSE(reply.delivered);
    EXPECT_EQ(TOLVA_ERROR_IOCTL(ENOTTY), reply.error);
    EXPECT_EQ(0x5A, answer[0]);  // a failed request leaves the caller's buffer alone
    transport.CloseVolume(volume);
    EXPECT_FALSE(transport.OnUsbBus(volume));
    EXPECT_EQ(nullptr, transport.OpenVolume(slot + 1));
    TOLVA_DEVICE_INFO devices[2];
    EXPECT_EQ(0, TolvaListDevices(nullptr, devices, 2));
    char text[64];
    EXPECT_EQ(0, TolvaOpenFailures(text, sizeof text));
}

}  // namespace
