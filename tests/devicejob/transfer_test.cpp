// One transfer step: blocks and their addresses, progress, the fill behind a last block,
// empty files, verification, erase, the partition-end rule, block failures, uploads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "device_job_env.h"
#include "harness/temp_dir.h"

namespace {

constexpr uint8_t SEED_BYTE = 0xEE;  // what an area holds before the job

// The messages from the first one with `text` on.
std::vector<StatusMessage> From(const std::vector<StatusMessage>& messages, const std::string& text)
{
    // If no message has the text the result is empty, so a caller that compares codes fails
    // instead of looking at an earlier step.
    for (size_t i = 0; i < messages.size(); ++i)
        if (messages[i].text == text)
            return {messages.begin() + static_cast<std::ptrdiff_t>(i), messages.end()};
    return {};
}

// Repeated codes stay in the list, so a comparison also catches a progress message that is posted
// twice or left out.
std::vector<LPARAM> Codes(const std::vector<StatusMessage>& messages)
{
    std::vector<LPARAM> codes;
    for (const StatusMessage& m : messages)
        codes.push_back(m.code);
    return codes;
}

// Upper case without leading zeros, the form that sector addresses have in the trace: 500 becomes
// 1F4.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%X", static_cast<unsigned>(value));
    return text;
}

// A mode 1 job has written `image` at sector 0 of area 1 (and left the device open).
JobArgs WriteImage(DeviceJobEnv& env, const std::vector<uint8_t>& image)
{
    JobArgs args;
    args.image1 = env.File("image1.bin", image);
    // The sector count is rounded up so that a partial last sector is included: 5000 bytes give
    // (5000 + 511) / 512 = 10 sectors.
    args.sectors1 = static_cast<int>((image.size() + SECTOR - 1) / SECTOR);
    EXPECT_EQ(Finals(env.RunModeless(args)), std::vector<std::string>{"Write success.|-2"});
    return args;
}

// A file goes out in blocks of 4096 bytes, and the host gets one percentage per block, counted
// against the file size and not against the sector count.
TEST(DeviceTransfer, ProgressPerBlockAndTheFillBehindTheLastBlock)
{
    // The percentages are rounded down. For 10000 bytes the blocks end at 4096, 8192 and 10000,
    // which gives 40, 81 and 100; for 4097 bytes the first block gives 99 and the single remaining
    // byte 100.
    const struct {
        size_t size;
        std::vector<LPARAM> codes;  // waiting text, transfer text, then one per block
    } cases[] = {
        {4096, {0, 0, 100, -2}},
        {4097, {0, 0, 99, 100, -2}},
        {10000, {0, 0, 40, 81, 100, -2}},
        {1, {0, 0, 100, -2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        DeviceJobEnv env;
        // The seed differs from the fill value, so the checks can tell bytes that were filled from
        // bytes that were not touched.
        env.device.WriteArea(1, 0, std::vector<uint8_t>(16384, SEED_BYTE));
        std::vector<uint8_t> image = PatternBytes(c.size, 5);
        JobArgs args;
        args.image1 = env.File("image1.bin", image);
        args.sectors1 = 20;
        // The boot loader and writer steps post progress of their own; cutting at the image's
        // waiting text leaves just the image step and the final message.
        auto image1 = From(env.RunModeless(args), "Wait USB device to download image1.bin ...");
        EXPECT_EQ(Codes(image1), c.codes) << Describe(image1);
        EXPECT_EQ(env.device.Area(1, 0, static_cast<uint32_t>(c.size)), image);
        // The channel sends whole 2048-byte units: behind the file comes the fill, not
        // what the buffer held from the block before.
        size_t unitEnd = (c.size + 2047) / 2048 * 2048;
        // For 10000 bytes unitEnd is 10240, so 240 fill bytes follow the file; for 4097 it is 6144
        // with 2047 fill bytes. For 4096 the file ends on a unit and this range is empty.
        std::vector<uint8_t> behind = env.device.Area(1, c.size, static_cast<uint32_t>(unitEnd - c.size));
        EXPECT_EQ(behind, std::vector<uint8_t>(unitEnd - c.size, 0x00));
        // The fill must stop at the unit, not run on to the end of the 4096-byte block.
        EXPECT_EQ(env.device.Area(1, unitEnd, 16), std::vector<uint8_t>(16, SEED_BYTE));
    }
}

// Checks the exact order of commands for the three steps, because memory addresses advance by
// bytes and area addresses by sectors for the same block size.
TEST(DeviceTransfer, BlocksAreAddressedInBytesInMemoryAndInSectorsInAreas)
{
    DeviceJobEnv env;
    std::vector<uint8_t> bigBoot = PatternBytes(10000, 21);
    std::vector<uint8_t> bigWriter = PatternBytes(10000, 22);
    // Both files are called big.bin but have different contents, so a name looked up in the wrong
    // folder shows in the memory and area checks at the end.
    WriteFileBytes(env.dll.folder() + "UsbUbp\\big.bin", bigBoot);
    WriteFileBytes(env.dll.folder() + "ImageWriter\\big.bin", bigWriter);
    JobArgs args;
    args.ubp = "big.bin";
    args.writer = "big.bin";
    args.diskOffset = 500 * 512 + 100;  // rounded down to sector 500
    args.image1 = env.File("image1.bin", PatternBytes(3000, 23));
    args.sectors1 = 6;
    EXPECT_EQ(Finals(env.RunModeless(args)), std::vector<std::string>{"Write success.|-2"});

    auto trace = Trace(env.device.commands());
    // 10000 bytes are blocks of 4096, 4096 and 1808, so the address grows by 0x1000 twice. A full
    // block takes two writes of 2048 bytes and the last block one. The start address is set again
    // before the run command.
    std::vector<std::string> boot(TraceFrom(trace, "addr FFE7A000"));
    // The trace goes on with the writer step, so it is cut to the commands under test; taking the
    // minimum keeps a trace that is too short from being padded with empty strings.
    boot.resize(std::min<size_t>(boot.size(), 10));
    EXPECT_EQ(Join(boot), "addr FFE7A000, write, write, addr FFE7B000, write, write, addr FFE7C000, write, "
                          "addr FFE7A000, run");
    // The same three blocks now advance by 8 sectors: 500, 508 and 516 are 1F4, 1FC and 204 in
    // hex.
    std::vector<std::string> writer(TraceFrom(trace, "area 0"));
    writer.resize(std::min<size_t>(writer.size(), 11));
    EXPECT_EQ(Join(writer), "area 0, check, addr 1F4, write, write, addr 1FC, write, write, addr 204, write, end");
    // Area 1 is selected with the writer's sector as its base; the image starts at 0 in it.
    auto area1 = std::find(trace.begin(), trace.end(), "area 1");
    // The lines below dereference this position and the one before it, so a missing selection has
    // to end the test here.
    ASSERT_NE(area1, trace.end());
    EXPECT_EQ(*(area1 - 1), "addr 1F4");
    // 3000 bytes fit in one block and need two units of 2048 bytes, hence one address and two
    // writes.
    EXPECT_EQ(Join(TraceFrom(trace, "area 1")), "area 1, check, addr 0, write, write, end");

    EXPECT_EQ(env.device.Memory(DEFAULT_UBP_ADDRESS, 10000), bigBoot);
    EXPECT_EQ(env.device.Area(0, 500 * SECTOR, 10000), bigWriter);
    EXPECT_EQ(env.device.programAddress(), DEFAULT_UBP_ADDRESS);
}

// An empty file is an error for the step and for the job, so the host gets two failure messages:
// first the step's reason, then the text of the operation.
TEST(DeviceTransfer, EmptyFilesFail)
{
    DeviceJobEnv env;
    // A verify works on the device that a write has left open, so one complete write comes first.
    WriteImage(env, PatternBytes(5000, 1));
    const struct {
        int mode;
        std::vector<std::string> finals;
    } cases[] = {
        {1, {"USB device download fail.|-1", "Write fail.|-1"}},
        {3, {"Verify to be failed.|-1", "Verify fail.|-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.mode == MODE_WRITE)
            env.device.SetState(DeviceState::Loader);  // a new write loads the boot loader again
        JobArgs args;
        args.mode = c.mode;
        args.image1 = env.File("empty.bin", {});
        args.sectors1 = 1;
        EXPECT_EQ(Finals(env.RunModeless(args)), c.finals);
    }
}

// A verify succeeds if the named file matches the device, and also if no file is named; a file
// that is named but missing is a failure. In both cases without a file the device gets no command.
TEST(DeviceTransfer, VerifyReportsOnlyWhatItCompared)
{
    DeviceJobEnv env;
    std::vector<uint8_t> image = PatternBytes(10000, 31);
    WriteImage(env, image);
    // Flips one bit, so the smallest possible difference at the given offset has to be found.
    auto changed = [&](size_t at) {
        std::vector<uint8_t> copy = image;
        copy[at] ^= 0x01;
        return copy;
    };
    // The 10000 bytes split at 4096 and 8192. Offset 4100 lies in the second full block and offset
    // 9000 in the last, shorter one. A difference in the last block adds a message of the step
    // before the final one; a difference in a full block does not.
    const struct {
        const char* name;
        std::optional<std::vector<uint8_t>> file;  // none: the comparison file is missing
        bool named;
        std::vector<std::string> finals;
        bool touchesDevice;
    } cases[] = {
        {"equal", image, true, {"Verify success.|-2"}, true},
        {"difference in a full block", changed(4100), true, {"Verify fail.|-1"}, true},
        {"difference in the last block", changed(9000), true, {"Verify to be failed.|-1", "Verify fail.|-1"}, true},
        {"named but missing", std::nullopt, true, {"Verify file open failed.|-1", "Verify fail.|-1"}, false},
        {"left out", std::nullopt, false, {"Verify success.|-2"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The written device stays open from row to row, but the trace must hold the commands of
        // the current row alone.
        env.device.ClearRecords();
        JobArgs args;
        args.mode = 3;
        args.sectors1 = 20;
        if (c.file)
            args.image1 = env.File("compare.bin", *c.file);
        else if (c.named)
            args.image1 = env.Path("no-such-file.bin");
        else
            args.image1.reset();
        EXPECT_EQ(Finals(env.RunModeless(args)), c.finals);
        auto trace = Trace(env.device.commands());
        EXPECT_EQ(!trace.empty(), c.touchesDevice) << Join(trace);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "probe"), 0) << "verify uses the open device";
    }
}

// The erase belongs to the image step: it follows the selection and check of area 1 and must have
// finished before the first block is addressed.
TEST(DeviceTransfer, EraseRunsBeforeTheFirstImage)
{
    DeviceJobEnv env;
    // Two busy answers and then the finished one make the three erase polls in the expected trace.
    env.device.SetEraseBusyPolls(2);
    // The image takes up 4096 bytes with its fill, so a change at 8192 can come from the erase but
    // not from the write.
    env.device.WriteArea(1, 8192, std::vector<uint8_t>(512, SEED_BYTE));
    std::vector<uint8_t> image = PatternBytes(3000, 41);
    JobArgs args;
    args.flags = 0x08;  // storage type 0 and the erase
    args.image1 = env.File("image1.bin", image);
    args.sectors1 = 6;
    DWORD ticksBefore = env.clock.ticks();
    EXPECT_EQ(Finals(env.RunModeless(args)), std::vector<std::string>{"Write success.|-2"});
    // The sleeps are added up so that they can be subtracted below. What remains is time that
    // passed on the clock without a sleep, and at least 1000 ms of it must be there; the
    // second-long waits of the device search do not count towards it.
    DWORD slept = 0;
    for (DWORD ms : env.clock.sleeps())
        slept += ms;
    EXPECT_EQ(Join(TraceFrom(Trace(env.device.commands()), "area 1")),
              "area 1, check, erase, erase?, erase?, erase?, addr 0, write, write, end");
    EXPECT_EQ(env.device.Area(1, 0, 3000), image);
    EXPECT_NE(env.device.Area(1, 8192, 512), std::vector<uint8_t>(512, SEED_BYTE)) << "area 1 was not erased";
    EXPECT_GE(env.clock.ticks() - ticksBefore - slept, 1000u) << "no settling time after the erase";
}

// A failed erase must end the step before any block is sent, since the image would otherwise land
// on an area in an unknown state.
TEST(DeviceTransfer, EraseFailureStopsTheWrite)
{
    DeviceJobEnv env;
    // The five bytes not listed are zero, as in any partly initialized array.
    const uint8_t failed[8] = {0x06, 0x56, 0x02};
    env.device.AnswerWith(0x56, failed);
    JobArgs args;
    args.flags = 0x0A;  // storage type 2 and the erase
    args.image1 = env.File("image1.bin", PatternBytes(3000, 42));
    args.sectors1 = 6;
    EXPECT_EQ(Finals(env.RunModeless(args)),
              (std::vector<std::string>{"Erase flash failed.|-1", "Write fail.|-1"}));
    // After the failed poll comes the end of the step, with no address and no write between them.
    EXPECT_EQ(Join(TraceFrom(Trace(env.device.commands()), "area 1")), "area 1, check, erase, erase?, end");
}

// Mode 18 moves the second image behind the first partition of the first image.
TEST(DeviceTransfer, PartitionEndPlacesTheSecondUpload)
{
    std::vector<uint8_t> mbr = ReadFileBytes(MBR_FIXTURE);
    // A fixture of another length would overwrite too much or too little of the image below.
    ASSERT_EQ(mbr.size(), 512u) << MBR_FIXTURE;
    // The partition in the fixture ends so that type 0 places the second image at sector 1000063,
    // and type 1 adds 32 to that. Type 2 takes no notice of the record and continues at sectors1,
    // which is 24.
    const struct {
        const char* name;
        unsigned flags;
        size_t recordAt;  // byte offset of the boot record in the first image
        uint32_t secondSector;
    } cases[] = {
        {"type 0 reads block 0", 0, 0, 1000063},
        {"type 1 reads block 1 and adds 32", 1, 4096, 1000095},
        {"type 2 keeps the sector count", 2, 0, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceJobEnv env;
        env.watcher.AnswerAllBoxes(IDOK);
        // 24 sectors are 12288 bytes, or three blocks, so the record at offset 4096 is the start
        // of the second block that is read.
        std::vector<uint8_t> first = PatternBytes(24 * SECTOR, 51);
        std::copy(mbr.begin(), mbr.end(), first.begin() + static_cast<std::ptrdiff_t>(c.recordAt));
        // Far sectors are left unwritten (the area reads 0xFF there): the trace shows
        // where the second read went.
        bool nearby = c.secondSector < 1000;
        // The expected file for a far sector is the unwritten 0xFF pattern, which would look the
        // same at many places; that is why the address is checked in the trace as well.
        std::vector<uint8_t> second = nearby ? PatternBytes(8 * SECTOR, 52) : std::vector<uint8_t>(8 * SECTOR, 0xFF);
        env.device.WriteArea(1, 0, first);
        if (nearby)
            env.device.WriteArea(1, uint64_t{c.secondSector} * SECTOR, second);
        JobArgs args;
        args.flags = c.flags;
        args.mode = MODE_LOAD_UPLOAD;
        args.image1 = env.Path("first.bin");
        args.sectors1 = 24;
        args.image2 = env.Path("second.bin");
        args.sectors2 = 8;
        EXPECT_EQ(Finals(env.RunModeless(args)), std::vector<std::string>{"Upload success.|-2"});
        EXPECT_EQ(ReadFileBytes(env.Path("first.bin")), first);
        EXPECT_EQ(ReadFileBytes(env.Path("second.bin")), second);
        auto trace = Trace(env.device.commands());
        // Addresses in the trace are in hex: 1000063 is F427F, 1000095 is F429F and 24 is 18.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "addr " + Hex(c.secondSector)), 1) << Join(trace);
    }
}

// A fault set on the device once the image step has told the host what it waits for.
void FaultDuringImage(DeviceJobEnv& env, const std::string& waiting, std::function<void(VirtualDevice&)> fault)
{
    // The actions run later, when the message is posted, so the text and the fault are copied into
    // them. The environment is held by reference and has to outlive the job.
    env.posts.OnFirst([waiting](const PostCall& call) { return call.text == waiting; },
                      [&env, fault](const PostCall&) { fault(env.device); });
}

// The final texts depend on where and how a block fails, so the rows pair full blocks with last
// blocks: 10000 bytes begin with a full block, while 3000 bytes are one last block.
TEST(DeviceTransfer, BlockFailures)
{
    const char* const writing = "Wait USB device to download image1.bin ...";
    const char* const uploading = "Wait USB device to upload ...";
    const struct {
        const char* name;
        int mode;
        size_t size;
        const char* waiting;
        std::function<void(VirtualDevice&)> fault;
        std::vector<std::string> finals;
    } cases[] = {
        {"short write in a full block", 1, 10000, writing, [](VirtualDevice& d) { d.AnswerShort(0x72, 1000); },
         {"USB device download fail.|-1", "Write fail.|-1"}},
        {"short write in the last block", 1, 3000, writing, [](VirtualDevice& d) { d.AnswerShort(0x72, 1000); },
         {"USB device download fail.|-1", "Write fail.|-1"}},
        // select (addr, area), check, then the block's addr and its first read
        {"failed read in a full block", 2, 10000, uploading, [](VirtualDevice& d) { d.FailNthCommand(5); },
         {"Upload fail.|-1"}},
        {"failed read in the last block", 2, 3000, uploading, [](VirtualDevice& d) { d.FailNthCommand(5); },
         {"Upload to be failed.|-1", "Upload fail.|-1"}},
        {"short read in a full block", 2, 10000, uploading, [](VirtualDevice& d) { d.AnswerShort(0x71, 1000); },
         {"Upload to be failed.|-1", "Upload fail.|-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceJobEnv env;
        env.watcher.AnswerAllBoxes(IDOK);
        std::vector<uint8_t> image = PatternBytes(c.size, 61);
        // An upload needs the image on an open device. This write has to be done before the fault
        // is armed, so that it runs undisturbed.
        if (c.mode == 2) {
            WriteImage(env, image);
        }
        FaultDuringImage(env, c.waiting, c.fault);
        JobArgs args;
        args.mode = c.mode;
        // For an upload this file is the reference for the length, and the output goes to the path
        // in ubp. Giving it the written image's size makes the first block full or last as the row
        // says.
        args.image1 = env.File("image1.bin", image);
        args.sectors1 = 20;
        if (c.mode == 2)
            args.ubp = env.Path("upload1.bin");
        EXPECT_EQ(Finals(env.RunModeless(args)), c.finals);
    }
}

// In mode 2 image1 is not the target but a reference whose length decides how much is read;
// sectors1 counts if that file does not exist.
TEST(DeviceTransfer, UploadLengthFromTheReferenceFileOrTheSectorCount)
{
    DeviceJobEnv env;
    env.watcher.AnswerAllBoxes(IDOK);
    std::vector<uint8_t> image = PatternBytes(20 * SECTOR, 71);
    WriteImage(env, image);
    const struct {
        const char* name;
        // 5000 is deliberately below the 5120 bytes of the 10 sectors, so the two sources of the
        // length give different files.
        std::optional<size_t> reference;  // none: the reference file is missing
        size_t expected;
    } cases[] = {
        {"as long as the reference", 5000, 5000},
        {"missing reference: the sector count", std::nullopt, 10 * SECTOR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobArgs args;
        args.mode = 2;
        args.ubp = env.Path("upload1.bin");
        // The reference has other bytes than the device, so an output copied from it instead of
        // read back would fail the comparison.
        args.image1 = c.reference ? env.File("reference.bin", PatternBytes(*c.reference, 72))
                                  : env.Path("no-reference.bin");
        args.sectors1 = 10;
        EXPECT_EQ(Finals(env.RunModeless(args)), std::vector<std::string>{"Upload success.|-2"});
        EXPECT_EQ(ReadFileBytes(env.Path("upload1.bin")),
                  std::vector<uint8_t>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.expected)));
    }
}

}  // namespace
