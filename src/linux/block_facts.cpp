/*
 * Collects from sysfs what is known about one block device number. The number leads to the
 * device's folder, a partition leads on to its parent disk, and the disk and its partitions are
 * then searched for their numbers and, recursively, for the devices built on them. Only a number
 * that resolves to no folder gives no result; an attribute that cannot be read leaves its field
 * empty, false or 0.
 */
#include "linux/block_facts.h"

#include <algorithm>
#include <filesystem>

#include "linux/sysfs_text.h"
#include "linux/usb_disks.h"

namespace linuxside {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t SYSFS_SECTOR_BYTES = 512;  // sysfs counts a disk's size so, whatever its sectors
constexpr int DEEPEST_STACK = 8;  // holders of holders: dm on md on a partition is three

std::optional<DeviceNumber> NumberOf(const fs::path& folder)
{
    const std::optional<std::string> text = ReadAttribute(folder / "dev");
    if (!text)
        return std::nullopt;
    const size_t colon = text->find(':');
    // Checked before std::stoul, which throws on text without digits. "8:17" has its colon at 1
    // and gives major 8, minor 17; "8:" and ":17" are refused.
    if (colon == std::string::npos || text->find_first_not_of("0123456789:") != std::string::npos ||
        colon == 0 || colon + 1 == text->size())
        return std::nullopt;
    return DeviceNumber{static_cast<unsigned>(std::stoul(text->substr(0, colon))),
                        static_cast<unsigned>(std::stoul(text->substr(colon + 1)))};
}

std::vector<fs::path> PartitionFolders(const fs::path& disk)
{
    std::vector<fs::path> partitions;
    std::error_code error;
    // With the error code, a folder that cannot be opened yields no partitions instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(disk, error))
        if (fs::exists(entry.path() / "partition", error))
            partitions.push_back(entry.path());
    return partitions;
}

void AddHolders(const std::string& sysfs, const fs::path& folder, int depth, BlockFacts* facts)
{
    if (depth > DEEPEST_STACK)
        return;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "holders", error)) {
        const std::string name = entry.path().filename().string();
        // A holder can be reached by several ways: an md127 built on sdb1 and sdb2 is listed, and
        // followed, once.
        if (std::find(facts->holders.begin(), facts->holders.end(), name) != facts->holders.end())
            continue;
        // The name is recorded even if the number below cannot be read, so JudgeUses still sees
        // the disk as in use.
        facts->holders.push_back(name);
        const fs::path holder = fs::path(sysfs) / "block" / name;
        if (std::optional<DeviceNumber> number = NumberOf(holder))
            facts->holderDevices.push_back(*number);
        AddHolders(sysfs, holder, depth + 1, facts);
    }
}

}  // namespace

std::optional<BlockFacts> BlockFactsOf(const std::string& sysfs, DeviceNumber number)
{
    const fs::path link = fs::path(sysfs) / "dev" / "block" /
                          (std::to_string(number.major) + ":" + std::to_string(number.minor));
    const fs::path folder = Resolved(link);
    if (folder.empty())
        return std::nullopt;
    BlockFacts facts;
    facts.name = folder.filename().string();
    std::error_code error;
    facts.partition = fs::exists(folder / "partition", error);
    // In sysfs a partition's folder lies inside its disk's: sdb1 in sdb. From here on the facts
    // describe the whole disk, even when a partition was asked for.
    const fs::path disk = facts.partition ? folder.parent_path() : folder;
    facts.diskName = disk.filename().string();
    std::vector<fs::path> members = PartitionFolders(disk);
    // The disk itself is searched as well, since a device can be built on it directly, without a
    // partition.
    members.insert(members.begin(), disk);
    for (const fs::path& member : members) {
        if (std::optional<DeviceNumber> n = NumberOf(member))
            facts.devices.push_back(*n);
        AddHolders(sysfs, member, 0, &facts);
    }
    facts.removable = ReadAttribute(disk / "removable") == "1";
    const std::string size = ReadAttribute(disk / "size").value_or("");
    // At most 18 digits, which std::stoull can hold without throwing; other text leaves the size
    // at 0, unknown. A count of 32768 gives 16777216 bytes, 16 MiB.
    if (!size.empty() && size.find_first_not_of("0123456789") == std::string::npos && size.size() < 19)
        facts.bytes = std::stoull(size) * SYSFS_SECTOR_BYTES;
    facts.vendor = ReadAttribute(disk / "device" / "vendor").value_or("");
    facts.model = ReadAttribute(disk / "device" / "model").value_or("");
    facts.usbPort = MassStoragePort(sysfs, facts.diskName);
    return facts;
}

}  // namespace linuxside
