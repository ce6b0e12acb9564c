// Whether the removable-disk job may write the disk a name reaches, judged before any
// byte moves, and again each time the job opens the disk. Refused, whatever the name: a
// file that is not a block device, a partition's node, the disk that holds /, /usr,
// /boot or a swap area, a disk with a mounted partition, a disk that something is built
// on (device-mapper, RAID). Refused by default: a disk that is neither removable nor on
// USB; it is written only when named "fixed:/dev/sdX". Every refusal names the disk.
#pragma once
#include <cstdint>
#include <string>

#include "linux/block_facts.h"
#include "linux/disk_view.h"
#include "linux/system_uses.h"

namespace linuxside {

constexpr char FIXED_DISK_PREFIX[] = "fixed:";

// The errorCode of each refusal (bit 29: no system call's).
constexpr uint32_t DISK_ERROR_SYSTEM_DISK = 0x20000001;  // holds /, /usr, /boot or swap
constexpr uint32_t DISK_ERROR_FIXED_DISK = 0x20000002;   // neither removable nor USB
constexpr uint32_t DISK_ERROR_MOUNTED = 0x20000004;      // a partition of it is mounted
constexpr uint32_t DISK_ERROR_NOT_A_DISK = 0x20000005;   // not a block device, or a partition
constexpr uint32_t DISK_ERROR_IN_USE = 0x20000006;       // something is built on it
constexpr uint32_t DISK_ERROR_UNKNOWN = 0x20000007;      // sysfs does not know the device

struct DiskVerdict {
    std::string node;       // the node to open: the name without its prefix
    NodeFacts facts;        // what the node was when judged
    uint64_t bytes = 0;     // the disk's size; 0: unknown
    bool refused = true;
    uint32_t error = 0;     // refused: an errno, or one of DISK_ERROR_*
    std::string text;       // refused: one line that names the disk and says why
};

DiskVerdict JudgeDisk(const std::string& name, const DiskView& view);

// The device a mount lies on: a file system without a device number of its own (btrfs)
// is known by its source node.
DeviceNumber MountedDevice(const Mount& mount, const DiskView& view);

// "Tolva Stick": the disk's vendor and product, empty when neither is known.
std::string ModelText(const BlockFacts& facts);

// "16 MiB", "1.5 GiB"
std::string SizeText(uint64_t bytes);

}  // namespace linuxside
