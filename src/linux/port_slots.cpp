#include "linux/port_slots.h"

#include <algorithm>

namespace linuxside {

std::optional<int> PortSlots::SlotOf(const std::string& port, const std::vector<std::string>& present)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (int slot = FIRST_SLOT; slot <= LAST_SLOT; ++slot)
        if (m_ports[slot] == port)
            return slot;
    for (int slot = FIRST_SLOT; slot <= LAST_SLOT; ++slot) {
        if (m_ports[slot].empty()) {
            m_ports[slot] = port;
            return slot;
        }
    }
    for (int slot = FIRST_SLOT; slot <= LAST_SLOT; ++slot) {
        if (m_pins[slot] == 0 && std::find(present.begin(), present.end(), m_ports[slot]) == present.end()) {
            m_ports[slot] = port;
            return slot;
        }
    }
    return std::nullopt;
}

void PortSlots::Pin(int slot)
{
    if (slot < FIRST_SLOT || slot > LAST_SLOT)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_pins[slot];
}

void PortSlots::Unpin(int slot)
{
    if (slot < FIRST_SLOT || slot > LAST_SLOT)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_pins[slot] > 0)
        --m_pins[slot];
}

std::string PortSlots::PortOf(int slot) const
{
    if (slot < FIRST_SLOT || slot > LAST_SLOT)
        return "";
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ports[slot];
}

}  // namespace linuxside
