// SgTransport: the core's transport on Linux. Each slot (port_slots.h) stands for a USB
// port; opening it opens the SCSI generic node (/dev/sgN) of the mass-storage disk on
// that port now, and each command goes through one SG_IO request on that node. Vendor
// commands need no more than read and write access to the sg node, where /dev/sdX would
// ask for CAP_SYS_RAWIO.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/transport.h"
#include "linux/owned_fd.h"
#include "linux/port_slots.h"
#include "linux/usb_disks.h"

namespace linuxside {

// A node that a search could not open, and why.
struct OpenFailure {
    std::string node;  // "/dev/sg2"
    std::string port;  // "2-1.3"
    int error = 0;     // errno
};

class SgTransport : public core::Transport {
public:
    SgTransport(SystemRoots roots, PortSlots& slots) : m_roots(std::move(roots)), m_slots(slots) {}
    ~SgTransport() override;
    SgTransport(const SgTransport&) = delete;
    SgTransport& operator=(const SgTransport&) = delete;

    // Opens the sg node of the disk on the slot's port; null when none is there now or
    // it cannot be opened (recorded for OpenFailures). Nothing is sent.
    Volume OpenVolume(int slot) override;
    // Whether the volume's disk is still on its port, by the same sg node.
    bool OnUsbBus(Volume volume) override;
    void CloseVolume(Volume volume) override;
    core::Reply Send(Volume volume, const core::Command& command) override;

    // The nodes that could not be opened since the last call, and forgets them.
    std::vector<OpenFailure> TakeOpenFailures();

private:
    struct OpenNode {
        UsbDisk disk;
        OwnedFd fd;
    };

    // The disk on `slot`'s port now, if any; every disk present gets its slot on the way.
    std::optional<UsbDisk> DiskOnSlot(int slot);
    OpenNode* NodeOf(Volume volume) const;

    const SystemRoots m_roots;
    PortSlots& m_slots;  // the library's; not owned
    mutable std::mutex m_lock;  // guards the members below
    std::map<Volume, std::unique_ptr<OpenNode>> m_open;
    std::vector<OpenFailure> m_openFailures;
};

}  // namespace linuxside
