// The SCSI side of one logical unit: what the kernel sends a disk by itself (INQUIRY and
// its VPD pages, TEST UNIT READY, READ CAPACITY, MODE SENSE, PREVENT ALLOW MEDIUM
// REMOVAL, REQUEST SENSE, READ and WRITE, the 16-byte forms the kernel takes for a disk
// beyond 2 TiB included) over a store of 512-byte sectors, and the
// vendor operation code handed to whoever serves it. A refused command leaves its sense
// data for the REQUEST SENSE that follows.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

struct Sense {
    uint8_t key = 0, asc = 0, ascq = 0;
};

struct ScsiReply {
    bool good;
    uint32_t moved;  // bytes of the data phase moved (data in: bytes to send)
    Sense sense;     // when not good
};

struct ScsiCommand {
    const uint8_t* cdb;
    int cdbLength;
    bool in;        // data phase from the device
    uint8_t* data;  // data out as received, or room for the answer
    uint32_t length;
};

using VendorHandler = std::function<ScsiReply(const ScsiCommand&)>;

constexpr Sense SENSE_INVALID_OPCODE{0x05, 0x20, 0x00};
constexpr Sense SENSE_INVALID_FIELD{0x05, 0x24, 0x00};
constexpr Sense SENSE_LBA_OUT_OF_RANGE{0x05, 0x21, 0x00};
constexpr Sense SENSE_HARDWARE_ERROR{0x04, 0x44, 0x00};
constexpr Sense SENSE_WRITE_ERROR{0x03, 0x0C, 0x00};

class ScsiDisk {
public:
    // `store`: a file of the disk's bytes, or empty for a disk of zeros that forgets writes.
    ScsiDisk(const std::string& product, const std::string& store, uint64_t sectors);
    ~ScsiDisk();
    ScsiDisk(const ScsiDisk&) = delete;
    ScsiDisk& operator=(const ScsiDisk&) = delete;

    bool ok() const { return m_store.empty() || m_file; }
    void SetVendor(uint8_t opcode, VendorHandler handler);
    ScsiReply Execute(const ScsiCommand& command);
    void Refuse(Sense sense) { m_sense = sense; }  // sense of a refusal decided elsewhere

private:
    ScsiReply Inquiry(const ScsiCommand& c);
    ScsiReply ReadCapacity(const ScsiCommand& c, bool sixteen);
    ScsiReply ModeSense(const ScsiCommand& c, bool ten);
    ScsiReply RequestSense(const ScsiCommand& c);
    ScsiReply Transfer(const ScsiCommand& c, uint64_t lba, uint32_t blocks, bool write);
    ScsiReply Fail(Sense sense);
    static ScsiReply Answer(const ScsiCommand& c, const uint8_t* bytes, uint32_t n);

    std::string m_product;
    std::string m_store;
    FILE* m_file = nullptr;
    uint64_t m_sectors;
    Sense m_sense;
    uint8_t m_vendorOpcode = 0;
    VendorHandler m_vendor;
};
