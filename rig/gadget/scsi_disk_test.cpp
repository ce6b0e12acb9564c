// The gadget's SCSI side as the kernel meets it, command by command: the answers a disk
// driver reads while it binds, the sense data after a refusal, and the sectors of the store.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scsi_disk.h"

namespace {

// Small enough that the last LBA, 63, fits the single bytes of the command and answer tables
// below.
constexpr uint32_t SECTORS = 64;

// The reply and the bytes the disk says it sent, so `data` is empty after a refusal or a data-out
// command.
struct Exchange {
    ScsiReply reply;
    std::vector<uint8_t> data;
};

// Runs one command as the transport would. The CDB is filled up with zeros to 16 bytes, so the
// tables can leave off its tail and the disk can read any field. `length` is the size of the data
// phase, and `out` must not be longer than that.
Exchange Send(ScsiDisk& disk, std::vector<uint8_t> cdb, bool in, uint32_t length, std::vector<uint8_t> out = {})
{
    cdb.resize(16);
    std::vector<uint8_t> data(length);
    std::copy(out.begin(), out.end(), data.begin());
    ScsiCommand c{cdb.data(), static_cast<int>(cdb[0] >= 0x80 ? 16 : 10), in, data.data(), length};
    ScsiReply reply = disk.Execute(c);
    // Cut to what was moved, so that a test comparing `data` also checks the count.
    data.resize(in ? reply.moved : 0);
    return {reply, data};
}

// Key, ASC and ASCQ from bytes 2, 12 and 13 of the sense data. Asking clears them in the disk, so
// a second call in a row gives zeros.
std::vector<uint8_t> SenseOf(ScsiDisk& disk)
{
    const Exchange r = Send(disk, {0x03, 0, 0, 0, 18}, true, 18);
    return {r.data[2], r.data[12], r.data[13]};
}

// Makes an empty store file that reads as zeros, since ScsiDisk opens only a file that exists. The
// caller removes it. The size is worked out in 32 bits, so a very large store has to be extended
// by the caller.
std::string TempStore(uint32_t sectors)
{
    char path[] = "/tmp/gadget-test-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, sectors * 512), 0);
    close(fd);
    return path;
}

TEST(ScsiDisk, AnswersWhatTheKernelAsksWhileItBinds)
{
    ScsiDisk disk("Tolva Loader", "", SECTORS);
    // `length` is what the host asks for and `moved` what it gets: the page list is asked for with
    // 255 bytes and moves 6.
    const struct {
        const char* what;
        std::vector<uint8_t> cdb;
        uint32_t length;
        std::vector<uint8_t> expected;  // the answer's first bytes
        uint32_t moved;
    } cases[] = {
        {"inquiry: disk, fixed, SPC-2", {0x12, 0, 0, 0, 36}, 36, {0x00, 0x00, 0x04, 0x02, 31}, 36},
        {"inquiry cut to the length asked", {0x12, 0, 0, 0, 5}, 5, {0x00, 0x00, 0x04, 0x02, 31}, 5},
        {"VPD page list", {0x12, 1, 0x00, 0, 255}, 255, {0x00, 0x00, 0x00, 2, 0x00, 0x80}, 6},
        {"VPD serial number", {0x12, 1, 0x80, 0, 255}, 255, {0x00, 0x80, 0x00, 12, 'T', 'O', 'L', 'V', 'A'}, 16},
        {"read capacity (10)", {0x25}, 8, {0, 0, 0, SECTORS - 1, 0, 0, 2, 0}, 8},
        {"read capacity (16)", {0x9E, 0x10}, 32, {0, 0, 0, 0, 0, 0, 0, SECTORS - 1, 0, 0, 2, 0}, 32},
        {"mode sense (6): header only, not protected", {0x1A, 0, 0x3F, 0, 192}, 192, {3, 0, 0, 0}, 4},
        {"mode sense (10)", {0x5A, 0, 0x3F, 0, 0, 0, 0, 0, 192}, 192, {0, 6, 0, 0, 0, 0, 0, 0}, 8},
        {"test unit ready", {0x00}, 0, {}, 0},
        {"prevent medium removal", {0x1E, 0, 0, 0, 1}, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Exchange r = Send(disk, c.cdb, true, c.length);
        ASSERT_TRUE(r.reply.good);
        EXPECT_EQ(r.reply.moved, c.moved);
        ASSERT_GE(r.data.size(), c.expected.size());
        EXPECT_EQ(std::vector<uint8_t>(r.data.begin(), r.data.begin() + c.expected.size()), c.expected);
        EXPECT_EQ(SenseOf(disk), (std::vector<uint8_t>{0, 0, 0}));
    }
    const Exchange inquiry = Send(disk, {0x12, 0, 0, 0, 36}, true, 36);
    // Bytes 8 to 31 are the vendor in 8 bytes and the product in 16, both padded with spaces.
    EXPECT_EQ(std::string(inquiry.data.begin() + 8, inquiry.data.begin() + 32), "Tolva   Tolva Loader    ");
}

TEST(ScsiDisk, ARefusalLeavesItsSenseForTheNextRequestSenseOnly)
{
    ScsiDisk disk("Plain Disk", "", SECTORS);
    // No handler is set here, so the vendor opcode falls through to the unknown ones. The read
    // starts at LBA 63 and wants 2 sectors where only 1 is left.
    const struct {
        const char* what;
        std::vector<uint8_t> cdb;
        std::vector<uint8_t> sense;  // key, ASC, ASCQ
    } cases[] = {
        {"the vendor opcode of a plain disk", {0x06, 0x51, 1}, {0x05, 0x20, 0x00}},
        {"an unknown VPD page", {0x12, 1, 0x83, 0, 255}, {0x05, 0x24, 0x00}},
        {"a read past the last sector", {0x28, 0, 0, 0, 0, SECTORS - 1, 0, 0, 2}, {0x05, 0x21, 0x00}},
        {"an unknown service action", {0x9E, 0x11}, {0x05, 0x24, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 1024 bytes hold the two sectors of the read, so only the range can be the reason for its
        // refusal.
        const Exchange r = Send(disk, c.cdb, true, 1024);
        EXPECT_FALSE(r.reply.good);
        EXPECT_EQ(r.reply.moved, 0u);
        EXPECT_EQ(SenseOf(disk), c.sense);
        EXPECT_EQ(SenseOf(disk), (std::vector<uint8_t>{0, 0, 0})) << "sense is reported once";
    }
    // Here TEST UNIT READY comes between the refusal and REQUEST SENSE, and the sense must be gone
    // by then.
    Send(disk, {0x06, 0x51, 1}, true, 8);
    Send(disk, {0x00}, true, 0);
    EXPECT_EQ(SenseOf(disk), (std::vector<uint8_t>{0, 0, 0})) << "a later good command clears it";
}

TEST(ScsiDisk, SectorsWrittenAreReadBackFromTheStore)
{
    const std::string store = TempStore(SECTORS);
    {
        // The inner block closes the disk's file before the test opens it by itself.
        ScsiDisk disk("Plain Disk", store, SECTORS);
        ASSERT_TRUE(disk.ok());
        std::vector<uint8_t> sectors(1024);
        for (size_t i = 0; i < sectors.size(); ++i)
            sectors[i] = static_cast<uint8_t>(i * 7 + 1);
        // LBA 10 in bytes 2-5, 2 sectors in bytes 7-8: 1024 bytes from offset 5120 of the store.
        ASSERT_TRUE(Send(disk, {0x2A, 0, 0, 0, 0, 10, 0, 0, 2}, false, 1024, sectors).reply.good);
        const Exchange back = Send(disk, {0x28, 0, 0, 0, 0, 10, 0, 0, 2}, true, 1024);
        ASSERT_TRUE(back.reply.good);
        EXPECT_EQ(back.data, sectors);
        const Exchange before = Send(disk, {0x28, 0, 0, 0, 0, 9, 0, 0, 1}, true, 512);
        EXPECT_EQ(before.data, std::vector<uint8_t>(512, 0)) << "the sector before is untouched";
    }
    FILE* f = std::fopen(store.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 10 * 512, SEEK_SET);
    // The pattern's first byte is 0 * 7 + 1 = 1, while a sector never written would give 0.
    EXPECT_EQ(std::fgetc(f), 1) << "the bytes are in the file at the sector's offset";
    std::fclose(f);
    std::remove(store.c_str());
}

// Past 2^32 sectors the kernel reads the size with READ CAPACITY (16), once READ CAPACITY
// (10) has said it cannot tell, and moves sectors with READ (16) and WRITE (16).
TEST(ScsiDisk, ADiskBeyond2TiBAnswersInSixteenByteCommands)
{
    constexpr uint64_t BIG = (1ull << 32) + 4096;  // 2 TiB and 2 MiB
    const std::string store = TempStore(0);
    // Extended here because the size does not fit the 32 bits TempStore reckons in.
    ASSERT_EQ(truncate(store.c_str(), static_cast<off_t>(BIG * 512)), 0);  // sparse
    ScsiDisk disk("Plain Disk", store, BIG);
    ASSERT_TRUE(disk.ok());

    const Exchange ten = Send(disk, {0x25}, true, 8);
    // The last LBA is 2^32 + 4095, too big for four bytes, so the answer is all ones; the sector
    // size, 0x200, still follows.
    EXPECT_EQ(ten.data, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0}));
    const Exchange sixteen = Send(disk, {0x9E, 0x10}, true, 32);
    // The same last LBA in eight bytes: 1 in the upper half, 0x0FFF in the lower, then the sector
    // size.
    EXPECT_EQ(std::vector<uint8_t>(sixteen.data.begin(), sixteen.data.begin() + 12),
              (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0x0F, 0xFF, 0, 0, 2, 0}));

    const struct {
        const char* what;
        uint64_t lba;
        bool good;
    } cases[] = {
        {"the first sector", 0, true},
        {"the first sector past 2 TiB", 1ull << 32, true},
        {"the last sector", BIG - 1, true},
        {"one past the last", BIG, false},
        {"an LBA whose sum with the count wraps", ~0ull, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // WRITE (16) built by hand: opcode, a zero byte, the LBA from its highest byte down, then
        // a count of 1. LBA 2^32 becomes 00 00 00 01 00 00 00 00. Send adds the last two bytes.
        std::vector<uint8_t> lba16 = {0x8A, 0};
        for (int shift = 56; shift >= 0; shift -= 8)
            lba16.push_back(static_cast<uint8_t>(c.lba >> shift));
        lba16.insert(lba16.end(), {0, 0, 0, 1});
        std::vector<uint8_t> sector(512, static_cast<uint8_t>(c.lba * 3 + 5));
        EXPECT_EQ(Send(disk, lba16, false, 512, sector).reply.good, c.good);
        // Only the opcode changes, to READ (16), so the read covers the very sector of the write.
        lba16[0] = 0x88;
        const Exchange back = Send(disk, lba16, true, 512);
        ASSERT_EQ(back.reply.good, c.good);
        if (c.good)
            EXPECT_EQ(back.data, sector);
        else
            EXPECT_EQ(SenseOf(disk), (std::vector<uint8_t>{0x05, 0x21, 0x00}));
    }
    std::remove(store.c_str());
}

// The handler must get the CDB and the data buffer unchanged, and what it returns must reach both
// the reply and the next REQUEST SENSE.
TEST(ScsiDisk, TheVendorOpcodeGoesToItsHandlerWithItsDataPhase)
{
    ScsiDisk disk("Tolva Loader", "", SECTORS);
    std::vector<uint8_t> seen;
    disk.SetVendor(0x06, [&](const ScsiCommand& c) {
        seen.assign(c.cdb, c.cdb + 10);
        if (c.cdb[1] == 0x99)
            return ScsiReply{false, 0, SENSE_HARDWARE_ERROR};
        c.data[0] = 0x06;
        // One byte moved of the 8 there is room for, so the exchange below holds just that byte.
        return ScsiReply{true, 1, {}};
    });
    const Exchange r = Send(disk, {0x06, 0x51, 1}, true, 8);
    EXPECT_TRUE(r.reply.good);
    EXPECT_EQ(r.data, (std::vector<uint8_t>{0x06}));
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x06, 0x51, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(Send(disk, {0x06, 0x99}, true, 8).reply.good);
    // The handler only returned this sense; Execute has to store it for REQUEST SENSE to find.
    EXPECT_EQ(SenseOf(disk), (std::vector<uint8_t>{0x04, 0x44, 0x00}));
}

}  // namespace
