/*
 * Asks Windows about an open disk or volume through control codes and turns the raw answers into
 * plain values. The functions keep no state between calls and do not close the handle they are
 * given. Replies are checked against the byte count that the driver returned before their fields
 * are used. A volume's handle leads through VolumeDisk to a disk number, while AskStorage and
 * DiskBytes describe the device behind their handle.
 */
#include "disk_probe.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "device_size.h"

namespace {

constexpr DWORD DESCRIPTOR_BYTES = 1024;
// A volume on a basic disk has one extent; room for a few of a spanned one, to tell it.
constexpr DWORD MAX_EXTENTS = 8;

std::string Trimmed(const char* text, size_t length)
{
    // strnlen stops at the given length, so text without a terminating zero is not read past the
    // end of the answer.
    std::string s(text, strnlen(text, length));
    const size_t first = s.find_first_not_of(' ');
    const size_t last = s.find_last_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// The text at `offset` of a descriptor of `returned` bytes; empty when it lies outside.
std::string DescriptorText(const char* descriptor, DWORD returned, DWORD offset)
{
    // Offset 0 marks a text that the device does not supply.
    if (offset == 0 || offset >= returned)
        return "";
    return Trimmed(descriptor + offset, returned - offset);
}

}  // namespace

HANDLE OpenForQuestions(const std::string& path)
{
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

StorageFacts AskStorage(HANDLE device)
{
    StorageFacts facts;
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::vector<char> descriptor(DESCRIPTOR_BYTES);
    DWORD returned = 0;
    if (!DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor.data(),
                         DESCRIPTOR_BYTES, &returned, nullptr)) {
        facts.error = GetLastError();
        return facts;
    }
    // The call itself succeeded here, so GetLastError would hold no reason for the failure.
    if (returned < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
        facts.error = ERROR_INVALID_DATA;
        return facts;
    }
    const auto* header = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(descriptor.data());
    facts.known = true;
    facts.bus = header->BusType;
    facts.removable = header->RemovableMedia != FALSE;
    facts.vendor = DescriptorText(descriptor.data(), returned, header->VendorIdOffset);
    facts.product = DescriptorText(descriptor.data(), returned, header->ProductIdOffset);
    facts.serial = DescriptorText(descriptor.data(), returned, header->SerialNumberOffset);
    return facts;
}

bool VolumeDisk(HANDLE volume, DWORD* disk)
{
    // VOLUME_DISK_EXTENTS already holds one extent, so room for MAX_EXTENTS - 1 more is added;
    // alignas lets the bytes be read as that structure.
    alignas(VOLUME_DISK_EXTENTS) BYTE buffer[sizeof(VOLUME_DISK_EXTENTS) + (MAX_EXTENTS - 1) * sizeof(DISK_EXTENT)] = {};
    DWORD returned = 0;
    if (!DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer, sizeof buffer, &returned,
                         nullptr) ||
        returned < sizeof(VOLUME_DISK_EXTENTS))
        return false;
    const DWORD count = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer)->NumberOfDiskExtents;
    const auto* extents = reinterpret_cast<const DISK_EXTENT*>(buffer + offsetof(VOLUME_DISK_EXTENTS, Extents));
    // The limit on count is tested first, so that the size computed from it cannot overflow and
    // the loop below stays inside the buffer.
    if (count == 0 || count > MAX_EXTENTS ||
        returned < offsetof(VOLUME_DISK_EXTENTS, Extents) + count * sizeof(DISK_EXTENT))
        return false;
    // Several extents are accepted when they share a disk: extents on disks 1 and 1 give 1, while
    // 1 and 2 give false.
    for (DWORD i = 1; i < count; ++i)
        if (extents[i].DiskNumber != extents[0].DiskNumber)
            return false;
    *disk = extents[0].DiskNumber;
    return true;
}

unsigned long long DiskBytes(HANDLE device)
{
    DISK_GEOMETRY_EX geometry = {};
    DWORD returned = 0;
    // Only the part up to DiskSize is required, as the geometry record has variable data after it.
    if (DeviceIoControl(device, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry, &returned,
                        nullptr) &&
        returned >= offsetof(DISK_GEOMETRY_EX, DiskSize) + sizeof geometry.DiskSize && geometry.DiskSize.QuadPart > 0)
        return static_cast<unsigned long long>(geometry.DiskSize.QuadPart);
    // DeviceSectors stops at 0xFFFFFFFF sectors, so this way reports at most 2199023255040 bytes,
    // just under 2 TiB.
    DWORD sectors = 0;
    return DeviceSectors(device, &sectors) ? static_cast<unsigned long long>(sectors) * 512 : 0;
}

const char* BusName(STORAGE_BUS_TYPE bus)
{
    switch (bus) {
    case BusTypeScsi: return "SCSI";
    case BusTypeAtapi: return "ATAPI";
    case BusTypeAta: return "ATA";
    case BusType1394: return "1394";
    case BusTypeSsa: return "SSA";
    case BusTypeFibre: return "Fibre";
    case BusTypeUsb: return "USB";
    case BusTypeRAID: return "RAID";
    default: break;
    }
    // Later buses, by their values: the XP headers stop at RAID.
    switch (static_cast<int>(bus)) {
    case 9: return "iSCSI";
    case 10: return "SAS";
    case 11: return "SATA";
    case 12: return "SD";
    case 13: return "MMC";
    case 14: return "Virtual";
    case 15: return "File-backed virtual";
    case 16: return "Storage Spaces";
    case 17: return "NVMe";
    default: return "unknown bus";
    }
}
