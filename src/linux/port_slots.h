// PortSlots: the core's drive indexes on Linux. The core searches "drives" 2 to 25; here
// each is a slot that stands for one USB port path, given to a port the first time it
// is seen and kept for the library's life, so that a chip that leaves the bus and comes
// back on its port as a new disk is found in the same slot. Shared by every channel of
// the library, from any thread.
#pragma once
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace linuxside {

class PortSlots {
public:
    static constexpr int FIRST_SLOT = 2;
    static constexpr int LAST_SLOT = 25;

    // The slot of `port`, given now if it had none. A port seen when every slot is taken
    // takes the slot of a port not in `present` and not pinned; none when there is none.
    std::optional<int> SlotOf(const std::string& port, const std::vector<std::string>& present);
    // While pinned, a slot keeps its port even when the port is away: a volume open on
    // it, the chip a job follows while it restarts off the bus, the port a host chose.
    // Given to another port, the slot would take the job's commands to another device.
    // Pins count; slots out of range are ignored.
    void Pin(int slot);
    void Unpin(int slot);
    // The port a slot stands for; empty when it stands for none.
    std::string PortOf(int slot) const;

private:
    mutable std::mutex m_lock;
    std::array<std::string, LAST_SLOT + 1> m_ports;  // by slot; empty: free
    std::array<int, LAST_SLOT + 1> m_pins{};          // by slot
};

}  // namespace linuxside
