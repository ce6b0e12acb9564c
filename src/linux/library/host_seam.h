// The library's seam for tests and for the native tool's dry run (internal: not
// installed). What the library uses of the world, and how a caller linked with the
// library's static form (tolvawriter_static) puts its own in place: a transport that
// answers for the devices (the Tolva model, in-process), a clock, where discovery finds
// sysfs and /dev (a fixture tree), and the view the disk judgement looks at.
#pragma once
#include <string>

#include "core/clock.h"
#include "core/transport.h"
#include "linux/disk_view.h"
#include "linux/usb_disks.h"

namespace linuxside {

struct HostWorld {
    // Null: SG_IO on the sg nodes that discovery finds. A transport given here is opened
    // by slot (SlotOfPort) and called from a job's worker and from TolvaListDevices on
    // other threads: it must be safe to call from two threads at once.
    core::Transport* transport = nullptr;
    core::Clock* clock = nullptr;    // null: the monotonic clock
    SystemRoots roots;               // where discovery looks: "/sys" and "/dev"
    const DiskView* disks = nullptr; // null: the running system's /proc and /sys
};

// Puts `world` in place for the calls from now on (none of it is owned: it must outlive
// its use). The device held from an earlier job is let go. False, nothing changed, while
// a job of either kind runs.
bool UseHostWorld(const HostWorld& world);

// The world of a library that nobody changed: SG_IO, the clock, /sys, /dev, /proc.
HostWorld RealWorld();

// The slot (2 to 25) that the library's searches open for the device on `port`, given
// now if the port had none: a given transport answers there for that port's device.
// -1 for a malformed port path.
int SlotOfPort(const std::string& port);

}  // namespace linuxside
