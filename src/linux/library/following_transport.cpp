#include "linux/library/following_transport.h"

#include "core/vendor_codes.h"

namespace linuxside {

core::Transport::Volume FollowingTransport::OpenVolume(int slot)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_followed != NO_SLOT && slot != m_followed)
            return nullptr;
    }
    Volume volume = m_base.OpenVolume(slot);
    if (volume) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_openSlots[volume] = slot;
    }
    return volume;
}

void FollowingTransport::CloseVolume(Volume volume)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_openSlots.erase(volume);
    }
    m_base.CloseVolume(volume);
}

core::Reply FollowingTransport::Send(Volume volume, const core::Command& command)
{
    if (command.cdb && command.cdb[1] == core::vendor::CMD_RUN) {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_openSlots.find(volume);
        if (found != m_openSlots.end())
            m_followed = found->second;
    }
    return m_base.Send(volume, command);
}

void FollowingTransport::BeginJob()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_followed = NO_SLOT;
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
