// The command word "disks" on Linux: every whole disk that sysfs shows, with what the
// library's disk judgement says of it, in the columns of the Windows tool's list. Read
// from sysfs and the kernel's tables alone: no disk is opened.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "linux/disk_view.h"

struct ListedDisk {
    std::string node;      // "/dev/sdb"
    uint64_t bytes = 0;    // 0: unknown (a card reader without a card)
    std::string bus;       // "USB 2-1.3", or "-" when the disk is not on USB
    std::string kind;      // "removable" or "fixed"
    std::string model;     // vendor and product, "-" when sysfs has neither
    std::string volumes;   // the mount points of its partitions, "-" when none is mounted
    std::string verdict;   // "yes", "on purpose", "only named on purpose: ...", "no: ..."
};

// The disks under `view`'s sysfs that stand on a device (not loop, RAM or device-mapper
// disks), in name order, their nodes under `dev`.
std::vector<ListedDisk> ListedDisks(const linuxside::DiskView& view, const std::string& dev);

// The list as the tool prints it: a header line, then one line per disk.
std::string DiskListText(const std::vector<ListedDisk>& disks);
