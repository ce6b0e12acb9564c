/*
 * Builds the list of vendor commands a job should send and checks a command log against it. The
 * plan's methods append ExpectedCommand entries in sending order, so they have to be called in the
 * order of the job's steps. WithFailure cuts a finished list at a failing command and adds the
 * closing command that follows it. MatchExpected then walks log and list together and words the
 * first disagreement; an empty string means the whole log fits.
 */
#include "protocol.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint8_t VENDOR_OPCODE = 0x06;
constexpr uint8_t CMD_LINK = 0x51;
constexpr uint8_t CMD_ERASE = 0x53;
constexpr uint8_t CMD_SET_ADDRESS = 0x55;
constexpr uint8_t CMD_ERASE_STATUS = 0x56;
constexpr uint8_t CMD_RUN = 0x60;
constexpr uint8_t CMD_SELECT_AREA = 0x62;
constexpr uint8_t CMD_READ_BLOCK = 0x71;
constexpr uint8_t CMD_WRITE_BLOCK = 0x72;
constexpr uint8_t LINK_PROBE = 1, LINK_RELEASE = 2, LINK_CHECK = 3, LINK_END = 4;
constexpr uint8_t AREA_LOADER = 0, AREA_SYSTEM = 1;
constexpr uint32_t BLOCK = 2048;           // one block command's data
constexpr uint32_t TRANSFER = 4096;        // one ReadBlocks or WriteBlocks call
constexpr uint32_t SECTOR = 512;
// One polled entry of the plan stands for 1 to this many equal commands in the log.
constexpr unsigned ERASE_POLLS_MAX = 1000;
// Lies below step 0, so WithFailure adds no closing command after a failure in the look.
constexpr int LOOK = -1;
constexpr int STEP_UBP = 0, STEP_WRITER = 1, STEP_SYSIMAGE1 = 2, STEP_SYSIMAGE2 = 3;

ExpectedCommand Short(int step, uint8_t command, const char* what, uint32_t parameter = 0)
{
    ExpectedCommand c;
    // The parameter goes into bytes 2 to 5, lowest byte first, and the rest of the CDB stays zero:
    // 2048 (0x800) becomes 00 08 00 00.
    c.cdb = {VENDOR_OPCODE, command, static_cast<uint8_t>(parameter), static_cast<uint8_t>(parameter >> 8),
             static_cast<uint8_t>(parameter >> 16), static_cast<uint8_t>(parameter >> 24)};
    c.step = step;
    c.what = what;
    return c;
}

ExpectedCommand Link(int step, uint8_t sub, const char* what) { return Short(step, CMD_LINK, what, sub); }

ExpectedCommand SetAddress(int step, uint32_t address)
{
    char what[32];
    std::snprintf(what, sizeof what, "set-address 0x%x", address);
    return Short(step, CMD_SET_ADDRESS, what, address);
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at)
{
    if (at + 4 > bytes.size())
        return 0;
    // The top byte is widened to unsigned before the shift, since a value of 0x80 or more would
    // otherwise reach the sign bit of an int.
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

bool Matches(const LoggedCommand& got, const ExpectedCommand& want)
{
    if (got.cdb != want.cdb || got.in != want.in || got.length != want.length)
        return false;
    // An empty data phase is the log's mark of a refused command, so it has to be there exactly
    // when the plan expects a refusal.
    if (got.data.empty() != want.refused)
        return false;
    // Only the bytes the plan knows are compared: a last block with 904 file bytes leaves the
    // other 1144 of its 2048 unchecked.
    return got.data.size() >= want.data.size() && std::equal(want.data.begin(), want.data.end(), got.data.begin());
}

std::string Show(const ExpectedCommand& c)
{
    LoggedCommand shown;
    shown.cdb = c.cdb;
    shown.in = c.in;
    shown.length = c.length;
    // Describe calls a command without data refused, so one dummy byte keeps that word away from
    // the others.
    shown.data.assign(c.refused ? 0 : 1, 0);
    std::string where = c.step == LOOK ? "the tool's look" : "step " + std::to_string(c.step);
    return Describe(shown) + " (" + where + ": " + c.what + ")";
}

}  // namespace

void ProtocolPlan::Look()
{
    Add(Link(LOOK, LINK_PROBE, "probe"));
    Add(Link(LOOK, LINK_RELEASE, "release"));
}

// One set-address per 4096-byte transfer, then one block command per 2048 bytes of it;
// a short last transfer still sends whole blocks, whose bytes past the file are not
// the protocol's to say.
void ProtocolPlan::Blocks(int step, bool write, const std::vector<uint8_t>& file, uint32_t first, bool byteAddress)
{
    // A file of 5000 bytes makes two rounds: an address and two blocks, then an address 4096 bytes
    // (or 8 sectors) further on and one block that holds the last 904 bytes. An empty file adds
    // nothing.
    for (size_t done = 0; done < file.size(); done += TRANSFER) {
        const size_t piece = std::min<size_t>(TRANSFER, file.size() - done);
        Add(SetAddress(step, first + static_cast<uint32_t>(byteAddress ? done : done / SECTOR)));
        for (size_t at = done; at < done + piece; at += BLOCK) {
            ExpectedCommand block = Short(step, write ? CMD_WRITE_BLOCK : CMD_READ_BLOCK,
                                          write ? "write block" : "read block", BLOCK);
            block.in = !write;
            block.length = BLOCK;
            const size_t end = std::min<size_t>(at + BLOCK, done + piece);
            block.data.assign(file.begin() + at, file.begin() + end);
            Add(std::move(block));
        }
    }
}

void ProtocolPlan::BootLoaderStep(const std::vector<uint8_t>& boot, uint32_t ubpAddress)
{
    Add(Link(STEP_UBP, LINK_PROBE, "probe"));
    Blocks(STEP_UBP, true, boot, ubpAddress, true);
    // The address goes back to the start before the run, because a file over 4096 bytes has left
    // it at a later transfer.
    Add(SetAddress(STEP_UBP, ubpAddress));
    Add(Short(STEP_UBP, CMD_RUN, "run, options 0 and 0"));
}

void ProtocolPlan::LoadSteps(const std::vector<uint8_t>& boot, uint32_t ubpAddress, const std::vector<uint8_t>& writer,
                             uint32_t writerSector)
{
    BootLoaderStep(boot, ubpAddress);
    // The release that the search sends first goes to the handle of a device that has
    // left the bus: it never reaches the device.
    Add(Link(STEP_WRITER, LINK_PROBE, "probe"));
    Add(Short(STEP_WRITER, CMD_SELECT_AREA, "select area 0", AREA_LOADER));
    Add(Link(STEP_WRITER, LINK_CHECK, "check"));
    Blocks(STEP_WRITER, true, writer, writerSector, false);
    Add(Link(STEP_WRITER, LINK_END, "end of transfer"));
}

void ProtocolPlan::ImageSteps(bool write, bool erase, const std::vector<uint8_t>& image1, uint32_t image1Sectors,
                              const std::vector<uint8_t>& image2, uint32_t areaBase, uint32_t firstSector)
{
    Add(SetAddress(STEP_SYSIMAGE1, areaBase));
    Add(Short(STEP_SYSIMAGE1, CMD_SELECT_AREA, "select area 1", AREA_SYSTEM));
    Add(Link(STEP_SYSIMAGE1, LINK_CHECK, "check"));
    // The erase flag counts only for a write. The status query is a single entry, since the number
    // of polls is not known beforehand.
    if (write && erase) {
        Add(Short(STEP_SYSIMAGE1, CMD_ERASE, "erase"));
        ExpectedCommand poll = Short(STEP_SYSIMAGE1, CMD_ERASE_STATUS, "erase status");
        poll.polled = true;
        Add(std::move(poll));
    }
    Blocks(STEP_SYSIMAGE1, write, image1, firstSector, false);
    Add(Link(STEP_SYSIMAGE1, LINK_END, "end of transfer"));
    if (image2.empty())
        return;
    Add(Link(STEP_SYSIMAGE2, LINK_CHECK, "check"));
    // The second image starts where the caller's sector count for the first one ends, whatever the
    // size of image1: first sector 100 and 20 sectors give 120.
    Blocks(STEP_SYSIMAGE2, write, image2, firstSector + image1Sectors, false);
    Add(Link(STEP_SYSIMAGE2, LINK_END, "end of transfer"));
}

uint32_t PartitionEnd(const std::vector<uint8_t>& image)
{
    constexpr size_t FIRST_ENTRY_START = 0x1C6, FIRST_ENTRY_SECTORS = 0x1CA;
    // Start plus count is the first sector after the partition: 63 and 1000 give 1063. A field
    // beyond the end of a short image counts as 0.
    return Le32(image, FIRST_ENTRY_START) + Le32(image, FIRST_ENTRY_SECTORS);
}

Expectation WithFailure(const Expectation& job, size_t at, bool gone)
{
    // `at` counts plan entries from 1, and a polled command is one entry however often the log
    // repeats it. A position outside the plan leaves the job as it was.
    if (at == 0 || at > job.size())
        return job;
    Expectation failed(job.begin(), job.begin() + static_cast<long>(at));
    ExpectedCommand& hit = failed.back();
    // A refused command carries no data and is expected once, even where the plan had it polled.
    hit.refused = true;
    hit.data.clear();
    hit.polled = false;
    // A device that has left the bus receives nothing more, so the faulted command stays the last
    // one.
    if (gone)
        return failed;
    // Step 0 closes the device when it did not start the boot loader; the other steps
    // end the transfer. A failed step ends the job: no later step sends anything.
    // A refused area selection ends its step too (the DLL's own rule: the protocol
    // goes on, unchecked, into whatever the device has selected).
    if (hit.step == STEP_UBP)
        failed.push_back(Link(STEP_UBP, LINK_RELEASE, "release"));
    else if (hit.step > STEP_UBP)
        failed.push_back(Link(hit.step, LINK_END, "end of transfer"));
    return failed;
}

std::string MatchExpected(const CommandLog& log, const Expectation& expected)
{
    size_t at = 0;
    for (const ExpectedCommand& want : expected) {
        const unsigned most = want.polled ? ERASE_POLLS_MAX : 1;
        unsigned seen = 0;
        // A polled entry takes as many equal commands as it can, up to its limit. One poll too
        // many is then held against the next entry and reported there.
        while (seen < most && at < log.size() && Matches(log[at], want)) {
            ++seen;
            ++at;
        }
        if (seen > 0)
            continue;
        if (at >= log.size())
            return "command " + std::to_string(at + 1) + ": the log has ended, the protocol goes on with " + Show(want);
        return "command " + std::to_string(at + 1) + ": " + Describe(log[at]) + ", the protocol has " + Show(want) +
               (log[at].cdb == want.cdb && log[at].in == want.in ? " (its data differ)" : "");
    }
    // Every entry has been met, so what is left in the log is a command too many.
    if (at < log.size())
        return "command " + std::to_string(at + 1) + ": " + Describe(log[at]) +
               " after the protocol's last command";
    return "";
}
