// The device job's view of the transport keeps its ports' slots: a chip that started its
// program and is off the bus while it restarts must find its own slot again, however many
// other ports come and go meanwhile; otherwise the job's next commands reach another chip.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/vendor_codes.h"
#include "linux/library/following_transport.h"
#include "linux/port_slots.h"

namespace {

using linuxside::FollowingTransport;
using linuxside::PortSlots;

// A transport whose every slot opens; what it is sent does not matter here.
class OpenEverySlot : public core::Transport {
public:
    Volume OpenVolume(int slot) override { return &m_volumes[slot]; }
    bool OnUsbBus(Volume) override { return true; }
    void CloseVolume(Volume) override {}
    core::Reply Send(Volume, const core::Command&) override
    {
        core::Reply reply;
        reply.delivered = true;
        return reply;
    }

private:
    int m_volumes[PortSlots::LAST_SLOT + 1] = {};
};

void SendRun(FollowingTransport& transport, core::Transport::Volume volume)
{
    const uint8_t cdb[core::CDB_LENGTH] = {core::vendor::OPCODE, core::vendor::CMD_RUN};
    uint8_t answer[8] = {};
    transport.Send(volume, {cdb, core::DataDirection::In, answer, sizeof answer, false});
}

// Every slot taken by a present port but `away`; a new port then asks for one.
std::optional<int> NewPortWhileAway(PortSlots& slots, const std::string& away)
{
    std::vector<std::string> present;
    for (int slot = PortSlots::FIRST_SLOT; slot <= PortSlots::LAST_SLOT; ++slot) {
        const std::string port = slots.PortOf(slot).empty() ? "7-" + std::to_string(slot) : slots.PortOf(slot);
        if (port != away)
            present.push_back(port);
        slots.SlotOf(port, present);
    }
    return slots.SlotOf("9-9", present);
}

TEST(FollowingTransport, TheStartedChipKeepsItsSlotUntilTheNextJob)
{
    PortSlots slots;
    OpenEverySlot base;
    FollowingTransport transport(base, slots);
    ASSERT_EQ(2, slots.SlotOf("2-1", {"2-1"}));
    transport.BeginJob();
    core::Transport::Volume volume = transport.OpenVolume(2);
    ASSERT_NE(nullptr, volume);
    SendRun(transport, volume);
    transport.CloseVolume(volume);  // the chip leaves the bus to start its program
    EXPECT_EQ(std::nullopt, NewPortWhileAway(slots, "2-1")) << "the restarting chip's slot was given away";
    EXPECT_EQ("2-1", slots.PortOf(2));
    transport.BeginJob();  // the next job follows no chip: the slot may go
    EXPECT_EQ(2, NewPortWhileAway(slots, "2-1"));
}

TEST(FollowingTransport, AnOpenVolumeKeepsItsSlotUntilItIsClosed)
{
    PortSlots slots;
    OpenEverySlot base;
    FollowingTransport transport(base, slots);
    ASSERT_EQ(2, slots.SlotOf("2-1", {"2-1"}));
    core::Transport::Volume volume = transport.OpenVolume(2);
    ASSERT_NE(nullptr, volume);
    EXPECT_EQ(std::nullopt, NewPortWhileAway(slots, "2-1"));
    transport.CloseVolume(volume);
    EXPECT_EQ(2, NewPortWhileAway(slots, "2-1"));
}

}  // namespace
