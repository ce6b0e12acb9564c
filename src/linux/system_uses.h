// What the running system uses block devices for, read from the kernel's own tables: the
// mounts (/proc/self/mountinfo) and the swap areas (/proc/swaps).
#pragma once
#include <string>
#include <vector>

namespace linuxside {

struct Mount {
    unsigned major = 0;  // the mounted device's number (0 for a file system with none)
    unsigned minor = 0;
    std::string point;   // where it is mounted, "/media/stick"
    std::string source;  // what was mounted, "/dev/sdb1"
};

// One record per line of mountinfo; lines that do not read as one are left out.
std::vector<Mount> ParseMountInfo(const std::string& text);

// The file names of the swap areas (their device node or swap file), the header left out.
std::vector<std::string> ParseSwaps(const std::string& text);

// Whether a mount point is one the running system cannot do without: /, /usr, /boot and
// what lies under /boot (an EFI system partition).
bool IsSystemMountPoint(const std::string& point);

}  // namespace linuxside
