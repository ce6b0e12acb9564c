#include "sysfs_fixture.h"

#include <cstdio>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Attribute(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// A relative link, as sysfs has them, so that the tree resolves wherever it lies.
void Link(const fs::path& link, const fs::path& target)
{
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(fs::relative(target, link.parent_path()), link);
}

std::string Number(unsigned major, unsigned minor) { return std::to_string(major) + ":" + std::to_string(minor); }

}  // namespace

SysfsFixture::SysfsFixture()
{
    static int made = 0;
    m_root = fs::temp_directory_path() / ("tolva-sysfs-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    fs::remove_all(m_root);
    fs::create_directories(m_root / "sys" / "block");
    fs::create_directories(m_root / "sys" / "dev" / "block");
    fs::create_directories(m_root / "dev");
}

SysfsFixture::~SysfsFixture()
{
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

fs::path SysfsFixture::DeviceFolder(const FixtureDisk& disk) const
{
    const fs::path pci = m_root / "sys" / "devices" / "pci0000:00";
    if (disk.port.empty())
        return pci / "0000:00:17.0" / "ata1" / "host0" / "target0:0:0" / ("0:0:0:" + std::to_string(disk.minor / 16));
    // The port's own folder sits below each hub's: 2-1 / 2-1.3 / 2-1.3:1.0.
    fs::path usb = pci / "0000:00:14.0" / ("usb" + disk.port.substr(0, disk.port.find('-')));
    for (size_t at = 0;; ++at) {
        const size_t next = disk.port.find('.', at);
        usb /= disk.port.substr(0, next);
        if (next == std::string::npos)
            break;
        at = next;
    }
    Attribute(usb / "idVendor", "1d6b");
    if (!disk.serial.empty())
        Attribute(usb / "serial", disk.serial);
    const fs::path interface = usb / (disk.port + ":1.0");
    char cls[3];
    std::snprintf(cls, sizeof cls, "%02x", disk.interfaceClass);
    Attribute(interface / "bInterfaceClass", cls);
    const std::string host = std::to_string(disk.minor / 16 + 3);
    return interface / ("host" + host) / ("target" + host + ":0:0") / (host + ":0:0:" + std::to_string(disk.minor % 16));
}

void SysfsFixture::AddDisk(const FixtureDisk& disk, size_t bytes)
{
    const fs::path scsi = DeviceFolder(disk);
    Attribute(scsi / "vendor", disk.vendor);
    Attribute(scsi / "model", disk.model);
    if (!disk.generic.empty())
        fs::create_directories(scsi / "scsi_generic" / disk.generic);
    const fs::path block = scsi / "block" / disk.block;
    Attribute(block / "dev", Number(disk.major, disk.minor));
    Attribute(block / "removable", disk.removable ? "1" : "0");
    Attribute(block / "size", std::to_string(disk.sectors));
    Link(block / "device", scsi);
    fs::create_directories(block / "holders");
    Link(m_root / "sys" / "block" / disk.block, block);
    Link(m_root / "sys" / "dev" / "block" / Number(disk.major, disk.minor), block);
    linuxside::NodeFacts facts;
    facts.block = true;
    facts.major = disk.major;
    facts.minor = disk.minor;
    m_nodes[Node(disk.block)] = facts;
    WriteBytes(Node(disk.block), PatternBytes(bytes, disk.minor));
    unsigned minor = disk.minor;
    for (const std::string& partition : disk.partitions) {
        const fs::path folder = block / partition;
        Attribute(folder / "dev", Number(disk.major, ++minor));
        Attribute(folder / "partition", std::to_string(minor - disk.minor));
        fs::create_directories(folder / "holders");
        Link(m_root / "sys" / "dev" / "block" / Number(disk.major, minor), folder);
        facts.minor = minor;
        m_nodes[Node(partition)] = facts;
        WriteBytes(Node(partition), {});
    }
}

void SysfsFixture::AddHolder(const std::string& on, const std::string& name, unsigned minor)
{
    const fs::path holder = m_root / "sys" / "devices" / "virtual" / "block" / name;
    Attribute(holder / "dev", Number(254, minor));
    fs::create_directories(holder / "holders");
    Link(m_root / "sys" / "block" / name, holder);
    Link(m_root / "sys" / "dev" / "block" / Number(254, minor), holder);
    // The device it is built on: a disk's folder or one of its partitions'.
    const fs::path number = fs::canonical(m_root / "sys" / "dev" / "block" /
                                          Number(m_nodes.at(Node(on)).major, m_nodes.at(Node(on)).minor));
    Link(number / "holders" / name, holder);
    linuxside::NodeFacts facts;
    facts.block = true;
    facts.major = 254;
    facts.minor = minor;
    m_nodes[Node(name)] = facts;
}

void SysfsFixture::AddStickAndFixedDisk(size_t bytes)
{
    FixtureDisk stick;
    stick.partitions = {"sdb1", "sdb2"};
    AddDisk(stick, bytes);
    FixtureDisk fixed;
    fixed.block = "sda";
    fixed.minor = 0;
    fixed.port = "";
    fixed.removable = false;
    fixed.generic = "sg0";
    fixed.vendor = "ATA";
    fixed.model = "Some SSD";
    AddDisk(fixed, bytes);
}

std::string SysfsFixture::Fill(std::string text) const
{
    for (size_t at; (at = text.find("DEV")) != std::string::npos;)
        text.replace(at, 3, dev());
    return text;
}

void SysfsFixture::AddPlainFile(const std::string& name)
{
    WriteBytes(Node(name), PatternBytes(4096, 7));
    linuxside::NodeFacts facts;
    facts.fsMajor = 8;
    facts.fsMinor = 1;
    m_nodes[Node(name)] = facts;
}

void SysfsFixture::MountLater(const std::string& text, int reads)
{
    std::lock_guard<std::mutex> hold(m_mountLock);
    m_laterMounts = text;
    m_laterAfter = m_mountReads + reads;
}

std::string SysfsFixture::MountInfo() const
{
    std::lock_guard<std::mutex> hold(m_mountLock);
    const bool later = m_laterAfter >= 0 && m_mountReads >= m_laterAfter;
    ++m_mountReads;
    return later ? m_laterMounts : mountInfo;
}

std::optional<linuxside::NodeFacts> SysfsFixture::Node(const std::string& path, int* error) const
{
    const auto found = m_nodes.find(path);
    if (found == m_nodes.end()) {
        *error = ENOENT;
        return std::nullopt;
    }
    return found->second;
}

bool SysfsFixture::Matches(int fd, const linuxside::NodeFacts& judged) const
{
    // The descriptor must be the stand-in file of the node that was judged.
    struct stat opened;
    if (::fstat(fd, &opened) != 0)
        return false;
    for (const auto& [path, facts] : m_nodes) {
        struct stat standIn;
        if (facts.major == judged.major && facts.minor == judged.minor && facts.block == judged.block &&
            ::stat(path.c_str(), &standIn) == 0 && standIn.st_ino == opened.st_ino && standIn.st_dev == opened.st_dev)
            return true;
    }
    return false;
}

std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
