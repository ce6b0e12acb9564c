#include "linux/library/following_transport.h"

#include "core/vendor_codes.h"

namespace linuxside {

FollowingTransport::~FollowingTransport() { Follow(NO_SLOT); }

core::Transport::Volume FollowingTransport::OpenVolume(int slot)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_followed != NO_SLOT && slot != m_followed)
            return nullptr;
    }
    // Pinned before the opening, so that no other port can take the slot in between.
    m_slots.Pin(slot);
    Volume volume = m_base.OpenVolume(slot);
    if (!volume) {
        m_slots.Unpin(slot);
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_openSlots[volume] = slot;
    return volume;
}

void FollowingTransport::CloseVolume(Volume volume)
{
    int slot = NO_SLOT;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_openSlots.find(volume);
        if (found != m_openSlots.end()) {
            slot = found->second;
            m_openSlots.erase(found);
        }
    }
    m_base.CloseVolume(volume);
    m_slots.Unpin(slot);
}

core::Reply FollowingTransport::Send(Volume volume, const core::Command& command)
{
    if (command.cdb && command.cdb[1] == core::vendor::CMD_RUN) {
        int slot = NO_SLOT;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            const auto found = m_openSlots.find(volume);
            if (found != m_openSlots.end())
                slot = found->second;
        }
        if (slot != NO_SLOT)
            Follow(slot);
    }
    return m_base.Send(volume, command);
}

void FollowingTransport::BeginJob() { Follow(NO_SLOT); }

// The followed chip's slot stays pinned until the next job begins: the chip is off the bus
// while it starts its program, and its port must not be given to another one meanwhile.
void FollowingTransport::Follow(int slot)
{
    int before = NO_SLOT;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        before = m_followed;
        m_followed = slot;
    }
    if (before == slot)
        return;
    m_slots.Pin(slot);
    m_slots.Unpin(before);
}

std::set<int> FollowingTransport::ReservedSlots() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::set<int> slots;
    for (const auto& [volume, slot] : m_openSlots)
        slots.insert(slot);
    if (m_followed != NO_SLOT)
        slots.insert(m_followed);
    return slots;
}

}  // namespace linuxside
