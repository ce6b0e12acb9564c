/*
 * Answers the SCSI commands of one disk and says in each reply whether the command was good and
 * how many bytes go to the host. Execute picks the path by the first command byte: a vendor
 * handler, a short answer that Answer cuts to the host's length, or a sector transfer over a file
 * or over zeros. m_sense ties the commands together: Fail fills it, REQUEST SENSE reports and
 * clears it, and other commands replace it. Commands must come one at a time, as m_sense and the
 * file position have no lock.
 */
#include "scsi_disk.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t SECTOR = 512;

enum Opcode : uint8_t {
    TEST_UNIT_READY = 0x00,
    REQUEST_SENSE = 0x03,
    INQUIRY = 0x12,
    MODE_SENSE_6 = 0x1A,
    START_STOP_UNIT = 0x1B,
    PREVENT_ALLOW = 0x1E,
    READ_CAPACITY_10 = 0x25,
    READ_10 = 0x28,
    WRITE_10 = 0x2A,
    VERIFY_10 = 0x2F,
    SYNCHRONIZE_CACHE = 0x35,
    MODE_SENSE_10 = 0x5A,
    READ_16 = 0x88,
    WRITE_16 = 0x8A,
    SERVICE_ACTION_IN = 0x9E,
};
constexpr uint8_t READ_CAPACITY_16 = 0x10;  // service action of SERVICE_ACTION_IN

uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

uint64_t Be64(const uint8_t* p)
{
    return (static_cast<uint64_t>(Be32(p)) << 32) | Be32(p + 4);
}

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = v >> 24, p[1] = v >> 16, p[2] = v >> 8, p[3] = v;
}

void PutBe64(uint8_t* p, uint64_t v)
{
    PutBe32(p, static_cast<uint32_t>(v >> 32));
    PutBe32(p + 4, static_cast<uint32_t>(v));
}

// READ CAPACITY (10) answers this for a disk whose last sector does not fit 32 bits:
// the host must ask READ CAPACITY (16).
constexpr uint32_t CAPACITY_BEYOND_10 = 0xFFFFFFFF;

// Fills a fixed-width field without a NUL: short text is padded with spaces, long text is cut.
// "Tolva" in 8 bytes gets three spaces.
void Text(uint8_t* to, const std::string& text, size_t width)
{
    std::memset(to, ' ', width);
    std::memcpy(to, text.data(), std::min(width, text.size()));
}

}  // namespace

ScsiDisk::ScsiDisk(const std::string& product, const std::string& store, uint64_t sectors)
    : m_product(product), m_store(store), m_sectors(sectors)
{
    // This mode needs a file that exists and keeps its bytes. On failure m_file stays null, which
    // ok() tells apart from a disk without a store; Transfer does not.
    if (!store.empty())
        m_file = std::fopen(store.c_str(), "r+b");
}

ScsiDisk::~ScsiDisk()
{
    if (m_file)
        std::fclose(m_file);
}

void ScsiDisk::SetVendor(uint8_t opcode, VendorHandler handler)
{
    m_vendorOpcode = opcode;
    m_vendor = std::move(handler);
}

ScsiReply ScsiDisk::Fail(Sense sense)
{
    m_sense = sense;
    return {false, 0, sense};
}

ScsiReply ScsiDisk::Answer(const ScsiCommand& c, const uint8_t* bytes, uint32_t n)
{
    if (!c.in)
        return {true, 0, {}};
    // A short request is still good: INQUIRY asked for 5 bytes gets the first 5 of its 36.
    n = std::min(n, c.length);
    std::memcpy(c.data, bytes, n);
    return {true, n, {}};
}

ScsiReply ScsiDisk::Execute(const ScsiCommand& c)
{
    const uint8_t* cdb = c.cdb;
    // m_vendorOpcode starts as 0, the code of TEST UNIT READY, so without a handler the test of
    // m_vendor sends that command on to the switch.
    if (m_vendor && cdb[0] == m_vendorOpcode) {
        ScsiReply reply = m_vendor(c);
        m_sense = reply.good ? Sense{} : reply.sense;
        return reply;
    }
    // REQUEST SENSE must still find what the command before it left.
    if (cdb[0] != REQUEST_SENSE)
        m_sense = {};
    switch (cdb[0]) {
    case TEST_UNIT_READY:
    case START_STOP_UNIT:
    case PREVENT_ALLOW:
    case SYNCHRONIZE_CACHE:
    case VERIFY_10:
        return {true, 0, {}};
    case REQUEST_SENSE:
        return RequestSense(c);
    case INQUIRY:
        return Inquiry(c);
    case READ_CAPACITY_10:
        return ReadCapacity(c, false);
    case SERVICE_ACTION_IN:
        if ((cdb[1] & 0x1F) == READ_CAPACITY_16)
            return ReadCapacity(c, true);
        return Fail(SENSE_INVALID_FIELD);
    case MODE_SENSE_6:
        return ModeSense(c, false);
    case MODE_SENSE_10:
        return ModeSense(c, true);
    case READ_10:
        // The 10-byte forms hold the LBA in bytes 2-5 and the count in 7-8, the 16-byte forms in
        // 2-9 and 10-13.
        return Transfer(c, Be32(cdb + 2), Be16(cdb + 7), false);
    case WRITE_10:
        return Transfer(c, Be32(cdb + 2), Be16(cdb + 7), true);
    case READ_16:
        return Transfer(c, Be64(cdb + 2), Be32(cdb + 10), false);
    case WRITE_16:
        return Transfer(c, Be64(cdb + 2), Be32(cdb + 10), true);
    default:
        return Fail(SENSE_INVALID_OPCODE);
    }
}

// Fixed-format sense data: what the last refused command left, then nothing.
ScsiReply ScsiDisk::RequestSense(const ScsiCommand& c)
{
    // Byte 7 counts the bytes after it, 10 of the 18.
    uint8_t sense[18] = {0x70, 0, m_sense.key, 0, 0, 0, 0, 10, 0, 0, 0, 0, m_sense.asc, m_sense.ascq};
    m_sense = {};
    return Answer(c, sense, sizeof(sense));
}

ScsiReply ScsiDisk::Inquiry(const ScsiCommand& c)
{
    const bool vpd = c.cdb[1] & 1;
    const uint8_t page = c.cdb[2];
    if (!vpd) {
        if (page != 0)
            return Fail(SENSE_INVALID_FIELD);
        uint8_t standard[36] = {0x00, 0x00, 0x04, 0x02, 31};
        Text(standard + 8, "Tolva", 8);
        Text(standard + 16, m_product, 16);
        Text(standard + 32, "1.00", 4);
        return Answer(c, standard, sizeof(standard));
    }
    if (page == 0x00) {
        // The 2 counts the page codes after it; a page added below belongs in this list too.
        const uint8_t pages[] = {0x00, 0x00, 0x00, 2, 0x00, 0x80};
        return Answer(c, pages, sizeof(pages));
    }
    if (page == 0x80) {
        uint8_t serial[4 + 12] = {0x00, 0x80, 0x00, 12};
        Text(serial + 4, "TOLVA0000001", 12);
        return Answer(c, serial, sizeof(serial));
    }
    return Fail(SENSE_INVALID_FIELD);
}

ScsiReply ScsiDisk::ReadCapacity(const ScsiCommand& c, bool sixteen)
{
    uint8_t answer[32] = {};
    // Needs at least one sector, or this wraps; main refuses a count of 0. 64 sectors give 63.
    const uint64_t last = m_sectors - 1;
    if (sixteen) {
        PutBe64(answer, last);
        PutBe32(answer + 8, SECTOR);
        return Answer(c, answer, sizeof(answer));
    }
    PutBe32(answer, last > CAPACITY_BEYOND_10 ? CAPACITY_BEYOND_10 : static_cast<uint32_t>(last));
    PutBe32(answer + 4, SECTOR);
    return Answer(c, answer, 8);
}

// A header without pages: no block descriptor, not write-protected, no caching page
// (the kernel then takes the cache for write-through).
ScsiReply ScsiDisk::ModeSense(const ScsiCommand& c, bool ten)
{
    if (ten) {
        const uint8_t header[8] = {0, 6};
        return Answer(c, header, sizeof(header));
    }
    const uint8_t header[4] = {3};
    return Answer(c, header, sizeof(header));
}

ScsiReply ScsiDisk::Transfer(const ScsiCommand& c, uint64_t lba, uint32_t blocks, bool write)
{
    // Subtracting avoids a sum that wraps: LBA 2^64-1 plus 1 block would come to 0 and pass.
    if (lba > m_sectors || blocks > m_sectors - lba)
        return Fail(SENSE_LBA_OUT_OF_RANGE);
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(blocks) * SECTOR, c.length));
    if (write != !c.in)
        return Fail(SENSE_INVALID_FIELD);
    const off_t offset = static_cast<off_t>(lba * SECTOR);
    // Without a store, reads give zeros and writes are dropped, both as good.
    if (!m_file) {
        if (!write)
            std::memset(c.data, 0, n);
        return {true, write ? 0 : n, {}};
    }
    // Every transfer seeks first, which stdio also requires between reading and writing one
    // stream.
    if (fseeko(m_file, offset, SEEK_SET) != 0)
        return Fail(write ? SENSE_WRITE_ERROR : SENSE_HARDWARE_ERROR);
    if (write) {
        // The flush makes a failed write show in this command's reply, not in a later one.
        if (std::fwrite(c.data, 1, n, m_file) != n || std::fflush(m_file) != 0)
            return Fail(SENSE_WRITE_ERROR);
        return {true, 0, {}};
    }
    const size_t got = std::fread(c.data, 1, n, m_file);
    // Past the end of a store shorter than the disk, sectors read as zeros.
    std::memset(c.data + got, 0, n - got);
    return {true, n, {}};
}
