// BlockDisk: the removable-disk job's disk on Linux, a whole disk's block device node.
// Each opening judges the name again (disk_judgement.h) and refuses what the judgement
// refuses; the node is opened exclusively (O_EXCL: the kernel refuses it while a
// partition is mounted or a device is built on it) and written through (O_DSYNC). A
// read-back drops the range from the page cache first, so that it compares what the
// disk holds rather than what was just handed to it.
#pragma once
#include <mutex>

#include "core/disk.h"
#include "linux/disk_judgement.h"
#include "linux/owned_fd.h"

namespace linuxside {

class BlockDisk : public core::Disk {
public:
    explicit BlockDisk(const DiskView& view) : m_view(view) {}

    core::DiskOpening Open(const std::string& name) override;
    void Close() override;
    bool ReadSectors(uint32_t lba, uint32_t count, uint8_t* buffer) override;
    bool WriteSectors(uint32_t lba, uint32_t count, uint8_t* buffer) override;
    std::optional<uint32_t> Size() override;

    // The judgement of the last opening, refused or not.
    DiskVerdict LastVerdict() const;

private:
    const DiskView& m_view;  // not owned
    OwnedFd m_fd;
    mutable std::mutex m_lock;  // guards m_verdict, read from other threads
    DiskVerdict m_verdict;
};

}  // namespace linuxside
