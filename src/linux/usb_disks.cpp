#include "linux/usb_disks.h"

#include <algorithm>
#include <filesystem>

#include "linux/sysfs_text.h"
#include "linux/usb_port.h"

namespace linuxside {

namespace fs = std::filesystem;

namespace {

constexpr char MASS_STORAGE_CLASS[] = "08";

// The USB device folder above the mass-storage interface that `device` hangs from, or
// empty when no such interface is among its parents (below `top`).
fs::path MassStorageDevice(fs::path device, const fs::path& top)
{
    for (; !device.empty() && device != top && device != device.root_path(); device = device.parent_path()) {
        if (ReadAttribute(device / "bInterfaceClass") == MASS_STORAGE_CLASS)
            return device.parent_path();
    }
    return {};
}

// The sg node's name of a SCSI device folder ("sg2"), or empty.
std::string GenericName(const fs::path& scsiDevice)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(scsiDevice / "scsi_generic", error))
        return entry.path().filename().string();
    return "";
}

bool Before(const UsbDisk& a, const UsbDisk& b)
{
    if (a.port != b.port)
        return PortBefore(a.port, b.port);
    // Several logical units on one device: the lowest SCSI address first.
    return a.blockName.size() != b.blockName.size() ? a.blockName.size() < b.blockName.size()
                                                    : a.blockName < b.blockName;
}

std::optional<UsbDisk> DiskOf(const fs::path& block, const SystemRoots& roots, const fs::path& top)
{
    const fs::path scsiDevice = Resolved(block / "device");
    if (scsiDevice.empty())
        return std::nullopt;
    const fs::path usbDevice = MassStorageDevice(scsiDevice, top);
    const std::string port = usbDevice.filename().string();
    if (usbDevice.empty() || !IsPortPath(port))
        return std::nullopt;
    UsbDisk disk;
    disk.port = port;
    disk.blockName = block.filename().string();
    disk.disk = roots.dev + "/" + disk.blockName;
    const std::string generic = GenericName(scsiDevice);
    if (!generic.empty())
        disk.generic = roots.dev + "/" + generic;
    disk.vendor = ReadAttribute(scsiDevice / "vendor").value_or("");
    disk.product = ReadAttribute(scsiDevice / "model").value_or("");
    disk.serial = ReadAttribute(usbDevice / "serial").value_or("");
    return disk;
}

}  // namespace

std::string MassStoragePort(const std::string& sysfs, const std::string& blockName)
{
    const fs::path scsiDevice = Resolved(fs::path(sysfs) / "block" / blockName / "device");
    if (scsiDevice.empty())
        return "";
    const std::string port = MassStorageDevice(scsiDevice, Resolved(sysfs)).filename().string();
    return IsPortPath(port) ? port : "";
}

std::vector<UsbDisk> FindUsbDisks(const SystemRoots& roots)
{
    const fs::path top = Resolved(roots.sysfs);
    std::vector<UsbDisk> disks;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(roots.sysfs) / "block", error)) {
        if (std::optional<UsbDisk> disk = DiskOf(entry.path(), roots, top))
            disks.push_back(std::move(*disk));
    }
    std::sort(disks.begin(), disks.end(), Before);
    // One per port: the first of its logical units.
    disks.erase(std::unique(disks.begin(), disks.end(),
                            [](const UsbDisk& a, const UsbDisk& b) { return a.port == b.port; }),
                disks.end());
    return disks;
}

}  // namespace linuxside
