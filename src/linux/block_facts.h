// What sysfs tells about the block device with a given number: whether it is a whole
// disk or a partition, the numbers of the disk and all its partitions, the devices built
// on them (device-mapper, RAID), and what the disk is: removable, its size, its names and
// the USB port it lies on.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace linuxside {

struct DeviceNumber {
    unsigned major = 0;
    unsigned minor = 0;
    bool operator==(const DeviceNumber&) const = default;
};

struct BlockFacts {
    std::string name;         // the device's own name: "sdb", "sdb1"
    bool partition = false;
    std::string diskName;     // the whole disk's: "sdb"
    std::vector<DeviceNumber> devices;  // the disk's and each of its partitions'
    std::vector<std::string> holders;   // what is built on them: "dm-0", "md127"
    std::vector<DeviceNumber> holderDevices;
    bool removable = false;
    uint64_t bytes = 0;       // 0: unknown
    std::string vendor;
    std::string model;
    std::string usbPort;      // empty: not on a USB mass-storage device
};

// Nothing when sysfs knows no block device of that number.
std::optional<BlockFacts> BlockFactsOf(const std::string& sysfs, DeviceNumber number);

}  // namespace linuxside
