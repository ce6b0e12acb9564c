// The vendor commands a job must send, written from the device's protocol and apart
// from the Tolva model: per step, the commands in order with their fields. The tier
// checks the virtual device's log and the gadget's log against it, so that a model that
// misread the protocol cannot agree with itself.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "command_log.h"

struct ExpectedCommand {
    std::array<uint8_t, 10> cdb{};
    bool in = true;
    uint32_t length = 8;
    std::vector<uint8_t> data;  // the data phase's first bytes as they must be; empty: not compared
    bool refused = false;       // the device fails it: its data phase is logged empty
    bool polled = false;        // sent 1 to 1000 times in a row (the erase's status poll)
    int step = -1;              // the job step that sends it; -1: the host tool's look
    std::string what;           // for messages
};

using Expectation = std::vector<ExpectedCommand>;

// The steps of a device job, by the protocol's rules. Addresses: byte addresses in the
// device's memory for step 0, sectors of a storage area for steps 1 to 3.
class ProtocolPlan {
public:
    // The host tool's look at the drives before its jobs: the probe of each candidate
    // and the release of the one found (the tool's, not the job's).
    void Look();
    // Steps 0 and 1 of modes 1 and 18: the boot loader into memory at `ubpAddress` and
    // started, the writer file into area 0 from sector `writerSector`.
    void LoadSteps(const std::vector<uint8_t>& boot, uint32_t ubpAddress, const std::vector<uint8_t>& writer,
                   uint32_t writerSector);
    // Steps 2 and 3: area 1 selected at `areaBase`, the first image from sector
    // `firstSector`, the second (if not empty) behind `image1Sectors`. `write`: mode 1
    // (with the erase when `erase`); otherwise the blocks are read (modes 2, 3 and 18),
    // and the bytes they must answer are the images'.
    void ImageSteps(bool write, bool erase, const std::vector<uint8_t>& image1, uint32_t image1Sectors,
                    const std::vector<uint8_t>& image2, uint32_t areaBase, uint32_t firstSector);
    // Up to the start of the boot loader only: a job whose device does not come back.
    void BootLoaderStep(const std::vector<uint8_t>& boot, uint32_t ubpAddress);

    const Expectation& commands() const { return m_commands; }

private:
    void Add(ExpectedCommand command) { m_commands.push_back(std::move(command)); }
    void Blocks(int step, bool write, const std::vector<uint8_t>& file, uint32_t first, bool byteAddress);

    Expectation m_commands;
};

// The sector just behind the first partition of the master boot record at the start of
// `image`: the second image's place in a load-upload of storage media type 0.
uint32_t PartitionEnd(const std::vector<uint8_t>& image);

// The commands of `job` when its command `at` (counted from 1) fails: those before it,
// that one refused, then what the failing step sends on its way out (the release for
// the boot loader's step, the end of transfer for the others), and nothing more. A
// device that has left the bus (`gone`) receives nothing after it.
Expectation WithFailure(const Expectation& job, size_t at, bool gone);

// Empty when `log` is what `expected` says, else the first command that is not, with
// what was expected there.
std::string MatchExpected(const CommandLog& log, const Expectation& expected);
