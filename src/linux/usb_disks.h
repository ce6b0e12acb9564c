// Which disks are USB mass-storage disks, found in sysfs: a disk whose parent chain
// reaches a USB interface of class 08 (mass storage). The roots are given, so that a
// fixture tree stands in for /sys and /dev in tests.
#pragma once
#include <string>
#include <vector>

namespace linuxside {

struct SystemRoots {
    std::string sysfs = "/sys";
    std::string dev = "/dev";
};

struct UsbDisk {
    std::string port;       // the USB device's port path, "2-1.3"
    std::string blockName;  // "sdb"
    std::string disk;       // "/dev/sdb" (under the roots' dev)
    std::string generic;    // "/dev/sg2"; empty when the sg driver has no node for it
    std::string vendor;     // the disk's own vendor and product texts
    std::string product;
    std::string serial;     // the USB device's serial; empty when it has none
};

// Every USB mass-storage disk now, in port order, one per port: a device with several
// logical units is named by its first one.
std::vector<UsbDisk> FindUsbDisks(const SystemRoots& roots);

// The port path of the USB mass-storage device that the disk `blockName` ("sdb") lies
// on; empty when it lies on none.
std::string MassStoragePort(const std::string& sysfs, const std::string& blockName);

}  // namespace linuxside
