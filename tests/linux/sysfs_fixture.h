// A sysfs tree and a disk view made in a temporary folder: USB mass-storage disks on
// given ports, other disks, partitions, devices built on them, and the kernel's mount and
// swap tables as text. A plain file stands in for each disk's node, so that a test can
// compare the disk's bytes before and after.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "linux/disk_view.h"

struct FixtureDisk {
    std::string block = "sdb";
    unsigned major = 8;
    unsigned minor = 16;
    std::string port = "2-1";   // empty: not on USB (a disk behind an ATA host)
    int interfaceClass = 8;     // of the USB interface the disk hangs from
    std::string generic = "sg1";  // empty: no sg node
    std::vector<std::string> partitions;  // "sdb1": minor + 1, + 2, ...
    bool removable = true;
    uint64_t sectors = 32768;  // 16 MiB
    std::string vendor = "Tolva   ";
    std::string model = "Stick           ";
    std::string serial = "0001";  // empty: none
};

class SysfsFixture : public linuxside::DiskView {
public:
    SysfsFixture();
    ~SysfsFixture() override;

    // Adds the disk, its partitions, its stand-in node file under dev() filled with
    // `bytes` bytes of a pattern, and its node's facts.
    void AddDisk(const FixtureDisk& disk, size_t bytes = 0);
    // A device-mapper device `name` (254:minor) built on the device `on` ("sdb1").
    void AddHolder(const std::string& on, const std::string& name, unsigned minor);
    // The usual pair, each with `bytes` bytes: a removable USB stick sdb (partitions sdb1
    // and sdb2) and a fixed disk sda behind an ATA host, as a system disk is.
    void AddStickAndFixedDisk(size_t bytes);
    // A node of the view that is no block device: a plain file.
    void AddPlainFile(const std::string& name);
    // `text` with each "DEV" replaced by dev().
    std::string Fill(std::string text) const;

    std::string sysfs() const { return (m_root / "sys").string(); }
    std::string dev() const { return (m_root / "dev").string(); }
    std::string Node(const std::string& name) const { return dev() + "/" + name; }

    std::string mountInfo;
    // From the read after `reads` reads of the mount table on, it says `text`: a mount
    // made while a job runs.
    void MountLater(const std::string& text, int reads);
    std::string swaps = "Filename\tType\tSize\tUsed\tPriority\n";

    // DiskView
    std::optional<linuxside::NodeFacts> Node(const std::string& path, int* error) const override;
    bool Matches(int fd, const linuxside::NodeFacts& judged) const override;
    std::string MountInfo() const override;
    std::string Swaps() const override { return swaps; }
    std::string Sysfs() const override { return sysfs(); }

private:
    std::filesystem::path DeviceFolder(const FixtureDisk& disk) const;

    std::filesystem::path m_root;
    std::map<std::string, linuxside::NodeFacts> m_nodes;  // by path under dev()
    mutable std::mutex m_mountLock;  // guards the three below: read from a job's worker
    mutable int m_mountReads = 0;
    int m_laterAfter = -1;
    std::string m_laterMounts;
};

// `count` bytes of a pattern that depends on `seed`.
std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
