// How the removable-disk job reaches its disk: opened by the name the host gave, read and
// written in whole sectors, asked for its size. The Windows side goes through the outside
// disk library; a test holds the disk in memory.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace core {

// The outcome of one attempt to open the disk.
struct DiskOpening {
    bool opened = false;
    uint32_t error = 0;  // not opened: the system's code the refusal left, perhaps 0
};

class Disk {
public:
    virtual ~Disk() = default;
    // One attempt to open the disk named `name`, the host's text handed on unchanged.
    virtual DiskOpening Open(const std::string& name) = 0;
    // Closes the disk; also called when it never opened, which does nothing harmful.
    virtual void Close() = 0;
    // `count` sectors of SECTOR_SIZE bytes from sector `lba`, into or from `buffer`.
    virtual bool ReadSectors(uint32_t lba, uint32_t count, uint8_t* buffer) = 0;
    virtual bool WriteSectors(uint32_t lba, uint32_t count, uint8_t* buffer) = 0;
    // The open disk's size in bytes, 0xFFFFFFFF for 4 GiB or more; nullopt when it cannot
    // be told.
    virtual std::optional<uint32_t> Size() = 0;
};

}  // namespace core
