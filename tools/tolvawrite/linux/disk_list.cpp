#include "disk_list.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "linux/block_facts.h"
#include "linux/disk_judgement.h"
#include "linux/sysfs_text.h"
#include "linux/system_uses.h"

namespace {

namespace fs = std::filesystem;
using linuxside::BlockFacts;
using linuxside::DeviceNumber;

// "8:16" as sysfs writes a device's number.
std::optional<DeviceNumber> ParseNumber(const std::string& text)
{
    unsigned major = 0;
    unsigned minor = 0;
    char extra = 0;
    if (std::sscanf(text.c_str(), "%u:%u%c", &major, &minor, &extra) != 2)
        return std::nullopt;
    return DeviceNumber{major, minor};
}

// The whole disks of /sys/block that stand on a device: a loop, RAM or device-mapper
// disk is made by the system itself and is no disk a line writes.
std::vector<std::string> DiskNames(const std::string& sysfs)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(sysfs) / "block", error))
        if (fs::exists(entry.path() / "device", error))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The mount points on the disk's own devices (itself and its partitions).
std::string Volumes(const BlockFacts& facts, const std::vector<linuxside::Mount>& mounts,
                    const linuxside::DiskView& view)
{
    std::string points;
    for (const linuxside::Mount& mount : mounts) {
        const DeviceNumber number = linuxside::MountedDevice(mount, view);
        if (std::find(facts.devices.begin(), facts.devices.end(), number) == facts.devices.end())
            continue;
        points += (points.empty() ? "" : " ") + mount.point;
    }
    return points.empty() ? "-" : points;
}

// What a disk job may do with the disk, as the Windows list says it: a fixed disk that
// the judgement would take when named on purpose is told with the name that does so.
std::string Verdict(const std::string& node, const BlockFacts& facts, const linuxside::DiskView& view)
{
    const linuxside::DiskVerdict plain = linuxside::JudgeDisk(node, view);
    if (!plain.refused)
        return facts.removable || !facts.usbPort.empty() ? "yes" : "on purpose";
    if (plain.error != linuxside::DISK_ERROR_FIXED_DISK)
        return "no: " + plain.text;
    const std::string named = std::string(linuxside::FIXED_DISK_PREFIX) + node;
    const linuxside::DiskVerdict onPurpose = linuxside::JudgeDisk(named, view);
    if (onPurpose.refused)
        return "no: " + onPurpose.text;
    return "only named on purpose: --disk " + named + " (neither removable nor on USB)";
}

std::optional<ListedDisk> Listed(const std::string& sysfs, const std::string& dev, const std::string& name,
                                 const std::vector<linuxside::Mount>& mounts, const linuxside::DiskView& view)
{
    const std::optional<std::string> text = linuxside::ReadAttribute(fs::path(sysfs) / "block" / name / "dev");
    const std::optional<DeviceNumber> number = text ? ParseNumber(*text) : std::nullopt;
    const std::optional<BlockFacts> facts = number ? linuxside::BlockFactsOf(sysfs, *number) : std::nullopt;
    if (!facts || facts->partition)
        return std::nullopt;
    ListedDisk disk;
    disk.node = dev + "/" + name;
    disk.bytes = facts->bytes;
    disk.bus = facts->usbPort.empty() ? "-" : "USB " + facts->usbPort;
    disk.kind = facts->removable ? "removable" : "fixed";
    const std::string model = linuxside::ModelText(*facts);
    disk.model = model.empty() ? "-" : model;
    disk.volumes = Volumes(*facts, mounts, view);
    disk.verdict = Verdict(disk.node, *facts, view);
    return disk;
}

// A column at least `width` wide, and one blank after it: a longer text keeps its whole.
std::string Column(const std::string& text, size_t width)
{
    return text + std::string(text.size() < width ? width - text.size() : 0, ' ') + " ";
}

std::string Row(const std::string& node, const std::string& size, const std::string& bus, const std::string& kind,
                const std::string& model, const std::string& volumes, const std::string& verdict)
{
    return Column(node, 12) + Column(size, 10) + Column(bus, 11) + Column(kind, 10) + Column(model, 24) +
           Column(volumes, 8) + verdict + "\n";
}

}  // namespace

std::vector<ListedDisk> ListedDisks(const linuxside::DiskView& view, const std::string& dev)
{
    // The mount table is read once for the list; each disk's verdict reads it anew, as a
    // disk job's does.
    const std::vector<linuxside::Mount> mounts = linuxside::ParseMountInfo(view.MountInfo());
    std::vector<ListedDisk> disks;
    for (const std::string& name : DiskNames(view.Sysfs()))
        if (std::optional<ListedDisk> disk = Listed(view.Sysfs(), dev, name, mounts, view))
            disks.push_back(*disk);
    return disks;
}

std::string DiskListText(const std::vector<ListedDisk>& disks)
{
    std::string text = Row("disk", "size", "bus", "kind", "vendor and product", "volumes", "a disk job may write it");
    for (const ListedDisk& d : disks)
        text += Row(d.node, d.bytes ? linuxside::SizeText(d.bytes) : "?", d.bus, d.kind, d.model, d.volumes,
                    d.verdict);
    if (disks.empty())
        text += "no disk is present\n";
    return text;
}
