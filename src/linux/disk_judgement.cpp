/*
 * Decides whether a named disk may be written and words the reason when it may not. JudgeDisk goes
 * from the name to a node, to a block device, to a whole disk that sysfs knows; JudgeUses then
 * looks for mounts, swap areas, holders and, last, a fixed disk. The first refusal ends the
 * judgement, so the order of the checks decides which reason the user reads. Nothing is remembered
 * here between calls: the state of the system is read anew through the DiskView.
 */
#include "linux/disk_judgement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "linux/block_facts.h"
#include "linux/errno_text.h"
#include "linux/system_uses.h"

namespace linuxside {

namespace {

// Works on a copy, so the refusal keeps the node and facts found so far.
DiskVerdict Refuse(DiskVerdict verdict, uint32_t error, const std::string& text)
{
    verdict.refused = true;
    verdict.error = error;
    verdict.text = text;
    return verdict;
}

bool Among(const std::vector<DeviceNumber>& numbers, DeviceNumber number)
{
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// "/dev/sdb (USB 2-1.3, removable, 16 MiB, Tolva Stick)"
std::string Describe(const std::string& node, const BlockFacts& facts)
{
    std::string text = node + " (" + (facts.usbPort.empty() ? "not USB" : "USB " + facts.usbPort);
    text += facts.removable ? ", removable" : ", fixed";
    text += ", " + SizeText(facts.bytes);
    const std::string model = ModelText(facts);
    if (!model.empty())
        text += ", " + model;
    return text + ")";
}

// The devices of the disk and of whatever is built on it.
std::vector<DeviceNumber> EveryDevice(const BlockFacts& facts)
{
    // A file system on a device-mapper or RAID device is mounted under that device's number, not
    // the disk's. Without the holders' numbers such a mount would not be traced to this disk.
    std::vector<DeviceNumber> devices = facts.devices;
    devices.insert(devices.end(), facts.holderDevices.begin(), facts.holderDevices.end());
    return devices;
}

// The mount that lies on one of `devices`, a system mount first; null when none does.
const Mount* MountOn(const std::vector<Mount>& mounts, const std::vector<DeviceNumber>& devices,
                     const DiskView& view)
{
    const Mount* found = nullptr;
    for (const Mount& mount : mounts) {
        if (!Among(devices, MountedDevice(mount, view)))
            continue;
        // A system mount ends the search at once, while another mount is only remembered. If sdb1
        // has an ordinary mount and sdb2 a system one listed later, the system mount is still the
        // one returned, and JudgeUses gives the stronger refusal.
        if (IsSystemMountPoint(mount.point))
            return &mount;
        if (!found)
            found = &mount;
    }
    return found;
}

// The swap area on one of `devices`, a swap partition or a swap file on one of them.
std::string SwapOn(const std::vector<std::string>& areas, const std::vector<DeviceNumber>& devices,
                   const DiskView& view)
{
    for (const std::string& area : areas) {
        int ignored = 0;
        const std::optional<NodeFacts> facts = view.Node(area, &ignored);
        if (!facts)
            continue;
        // A swap partition is known by its own number, a swap file by the device of the file
        // system it lies on: a file on sdb1 gives sdb1's number.
        const DeviceNumber number =
            facts->block ? DeviceNumber{facts->major, facts->minor} : DeviceNumber{facts->fsMajor, facts->fsMinor};
        if (Among(devices, number))
            return area;
    }
    return "";
}

// The node of `name` in the folder of `node`: "/dev/sdb" beside "/dev/sdb1".
std::string SiblingNode(const std::string& node, const std::string& name)
{
    const size_t slash = node.rfind('/');
    return (slash == std::string::npos ? "" : node.substr(0, slash + 1)) + name;
}

// Splits off the prefix by which the caller names a fixed disk deliberately. It lifts only the
// last check of JudgeUses; mounts, swap areas and holders refuse the disk all the same.
std::string StripPrefix(const std::string& name, bool* onPurpose)
{
    const std::string prefix = FIXED_DISK_PREFIX;
    *onPurpose = name.rfind(prefix, 0) == 0;
    return *onPurpose ? name.substr(prefix.size()) : name;
}

DiskVerdict JudgeUses(DiskVerdict verdict, const BlockFacts& facts, const DiskView& view, bool onPurpose)
{
    const std::string disk = Describe(verdict.node, facts);
    const std::vector<DeviceNumber> devices = EveryDevice(facts);
    const std::vector<Mount> mounts = ParseMountInfo(view.MountInfo());
    if (const Mount* mount = MountOn(mounts, devices, view)) {
        const std::string what = mount->source.empty() ? "a file system" : mount->source;
        if (IsSystemMountPoint(mount->point))
            return Refuse(verdict, DISK_ERROR_SYSTEM_DISK,
                          disk + " holds " + mount->point + " (" + what + "): it is never written");
        return Refuse(verdict, DISK_ERROR_MOUNTED,
                      disk + " has a mounted partition (" + what + " on " + mount->point +
                          "): it is not written while mounted");
    }
    const std::string swap = SwapOn(ParseSwaps(view.Swaps()), devices, view);
    if (!swap.empty())
        return Refuse(verdict, DISK_ERROR_SYSTEM_DISK, disk + " holds a swap area (" + swap + "): it is never written");
    // Reached when nothing is mounted and no swap was found, as with an assembled but unmounted
    // RAID. The message names the first holder only.
    if (!facts.holders.empty())
        return Refuse(verdict, DISK_ERROR_IN_USE,
                      disk + " is in use by " + facts.holders.front() + ": it is not written while in use");
    // Either sign is enough: a USB disk that reports itself as fixed passes without the prefix.
    if (!onPurpose && !facts.removable && facts.usbPort.empty())
        return Refuse(verdict, DISK_ERROR_FIXED_DISK,
                      disk + " is neither removable nor on USB: to write it on purpose, name it " +
                          FIXED_DISK_PREFIX + verdict.node);
    // The size is handed on only with an acceptance, and stays 0 when sysfs gave none.
    verdict.bytes = facts.bytes;
    verdict.refused = false;
    return verdict;
}

}  // namespace

// Some file systems, btrfs among them, are mounted under an anonymous device number with major 0,
// which matches no disk. The mount's source is then looked up as a node and its number used
// instead. A source that is no path, such as "tmpfs", or no block device keeps the number of the
// mount.
DeviceNumber MountedDevice(const Mount& mount, const DiskView& view)
{
    if (mount.major != 0 || mount.source.empty() || mount.source[0] != '/')
        return {mount.major, mount.minor};
    int ignored = 0;
    const std::optional<NodeFacts> source = view.Node(mount.source, &ignored);
    return source && source->block ? DeviceNumber{source->major, source->minor}
                                   : DeviceNumber{mount.major, mount.minor};
}

std::string ModelText(const BlockFacts& facts)
{
    return facts.vendor + (facts.vendor.empty() || facts.model.empty() ? "" : " ") + facts.model;
}

DiskVerdict JudgeDisk(const std::string& name, const DiskView& view)
{
    DiskVerdict verdict;
    bool onPurpose = false;
    verdict.node = StripPrefix(name, &onPurpose);
    int error = ENOENT;  // an empty name names no node
    const std::optional<NodeFacts> node = verdict.node.empty() ? std::nullopt : view.Node(verdict.node, &error);
    if (!node)
        return Refuse(verdict, static_cast<uint32_t>(error),
                      "the disk " + verdict.node + " cannot be looked at (" + ErrnoText(error) + ")");
    // Kept for BlockDisk::Open, which compares the opened descriptor with these facts.
    verdict.facts = *node;
    if (!node->block)
        return Refuse(verdict, DISK_ERROR_NOT_A_DISK,
                      verdict.node + " is not a block device: only a whole disk's node, such as /dev/sdb, is written");
    const std::optional<BlockFacts> facts = BlockFactsOf(view.Sysfs(), {node->major, node->minor});
    if (!facts)
        return Refuse(verdict, DISK_ERROR_UNKNOWN,
                      verdict.node + " (" + std::to_string(node->major) + ":" + std::to_string(node->minor) +
                          ") is a block device that sysfs does not know: it is never written");
    // BlockFactsOf describes the parent disk for a partition too, so the refusal can name the node
    // to use instead.
    if (facts->partition)
        return Refuse(verdict, DISK_ERROR_NOT_A_DISK,
                      verdict.node + " is a partition of " + SiblingNode(verdict.node, facts->diskName) +
                          ": name the whole disk to write it");
    return JudgeUses(verdict, *facts, view, onPurpose);
}

std::string SizeText(uint64_t bytes)
{
    if (bytes == 0)
        return "size unknown";
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Stops at TiB, the last unit, however large the value. 16777216 is divided twice and becomes
    // 16 MiB.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // One decimal is shown only for a fraction below 100: 1536 bytes give "1.5 KiB", 16777216 give
    // "16 MiB", and 250000000000 give "233 GiB".
    if (unit == 0 || value >= 100 || value == static_cast<double>(static_cast<uint64_t>(value)))
        std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

}  // namespace linuxside
