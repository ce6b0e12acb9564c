// FollowingTransport: the device job's view of the transport. It passes every call on
// and keeps two things for the library: which slots the job holds open, and the slot of
// the chip whose program the job started. From a start (CMD_RUN) on, the job follows that
// chip: its searches open that chip's port alone, since the chip comes back there as a
// new disk, and another chip in its loader on another port is not the job's. The device
// list reads both from another thread, to leave the job's device alone.
#pragma once
#include <map>
#include <mutex>
#include <set>

#include "core/transport.h"
#include "linux/port_slots.h"

namespace linuxside {

class FollowingTransport : public core::Transport {
public:
    static constexpr int NO_SLOT = -1;

    // The slots it opens and follows stay pinned in `slots` meanwhile.
    FollowingTransport(core::Transport& base, PortSlots& slots) : m_base(base), m_slots(slots) {}
    ~FollowingTransport() override;
    FollowingTransport(const FollowingTransport&) = delete;
    FollowingTransport& operator=(const FollowingTransport&) = delete;

    Volume OpenVolume(int slot) override;
    bool OnUsbBus(Volume volume) override { return m_base.OnUsbBus(volume); }
    void CloseVolume(Volume volume) override;
    core::Reply Send(Volume volume, const core::Command& command) override;

    // A job starts: it follows no chip yet.
    void BeginJob();
    // The slots the job has open, and the slot it follows (if any).
    std::set<int> ReservedSlots() const;

private:
    void Follow(int slot);

    core::Transport& m_base;  // not owned
    PortSlots& m_slots;       // the library's; not owned
    mutable std::mutex m_lock;  // guards the members below
    std::map<Volume, int> m_openSlots;
    int m_followed = NO_SLOT;
};

}  // namespace linuxside
