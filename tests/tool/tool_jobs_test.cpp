// tolvawrite.exe's jobs on the virtual device, as a production script runs them: exit
// codes, the texts and progress lines it prints, what the uploads leave in files.
#include <gtest/gtest.h>

#include <algorithm>

#include "tool_fixture.h"

namespace {

size_t CountContaining(const std::vector<std::string>& lines, const std::string& part)
{
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(ToolJobs, WriteVerifyUploadOnTheVirtualDeviceSucceeds)
{
    JobFiles f;
    const ToolRun run = RunTool(Concat({"--virtual", f.device, "--progress", "lines"},
                                       Concat(f.Write(), {"verify", "--image1", f.image1, "--image2", f.image2,
                                                          "upload", "--image1", f.image1, "--image1-out", f.out1,
                                                          "--image2", f.image2, "--image2-out", f.out2})));
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.exitCode, 0u);
    for (const char* text : {"  Write success.", "  Verify success.", "  Upload success.",
                             "  1 write        succeeded",
                             "  2 verify       succeeded", "  3 upload       succeeded"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    EXPECT_EQ(ReadFileBytes(f.out1), f.image1Bytes);
    EXPECT_EQ(ReadFileBytes(f.out2), f.image2Bytes);
}

std::vector<std::string> TextLines(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t b : bytes) {
        if (b != '\n') {
            line += static_cast<char>(b);
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    return lines;
}

std::string HexOf(const std::vector<uint8_t>& bytes, size_t n)
{
    std::string hex;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(two, sizeof two, "%02x", bytes[i]);
        hex += two;
    }
    return hex;
}

// The log that the real storage tier compares with its gadget's: one line per command
// the device took, the data phase in full, in the order sent.
TEST(ToolJobs, CommandLogHasEveryVendorCommandWithItsDataPhase)
{
    JobFiles f;
    const std::string log = f.dir + "commands.txt";
    const ToolRun run = RunTool(Concat({"--virtual", f.device, "--command-log", log}, f.Write()));
    SCOPED_TRACE(Describe(run));
    ASSERT_EQ(run.exitCode, 0u);
    const std::vector<std::string> lines = TextLines(log);
    const std::string probe = "06510100000000000000 in 8 0651000100000000";  // the probe and its answer
    // The tool's look at the devices comes first and probes too; then the job: its probe,
    // the boot loader's address, the boot loader's first block.
    const auto address = std::find(lines.begin(), lines.end(), "065500a0e7ff00000000 in 8 0655000000000000");
    ASSERT_NE(address, lines.end());
    ASSERT_GE(address - lines.begin(), 2);
    ASSERT_NE(address + 1, lines.end());
    EXPECT_EQ(lines[0], probe);
    EXPECT_EQ(*(address - 1), probe);
    EXPECT_EQ(*(address + 1), "06720008000000000000 out 2048 " + HexOf(ReadFileBytes(f.boot), 2048));
    // Boot loader, writer file and both images in blocks: 3 + 5 + 20 + 6.
    EXPECT_EQ(CountContaining(lines, "06720008000000000000 out 2048 "), 34u);
}

TEST(ToolJobs, AVerifyInALaterRunSeesWhatAnEarlierRunWrote)
{
    JobFiles f;
    ASSERT_EQ(RunTool(Concat({"--virtual", f.device}, f.Write())).exitCode, 0u);
    std::vector<uint8_t> changed = f.image2Bytes;
    changed[600] ^= 0xFF;
    const std::string changedPath = f.dir + "changed.img";
    WriteFileBytes(changedPath, changed);
    const struct {
        std::string image2;
        DWORD exitCode;
        const char* text;
    } cases[] = {{f.image2, 0, "  Verify success."}, {changedPath, 1, "  failed: Verify fail."}};
    for (const auto& c : cases) {
        // A new process: its write opens the device and rewrites image 1 alone; image 2
        // is still what the first run left behind it.
        const ToolRun run = RunTool({"--virtual", f.device, "write", "--boot", f.boot, "--writer", f.writer, "--image1",
                                     f.image1, "verify", "--image1", f.image1, "--image2", c.image2});
        SCOPED_TRACE(Describe(run));
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.out.find(c.text), std::string::npos) << c.text;
    }
}

TEST(ToolJobs, DeviceAbsentFailsWithTheDllsText)
{
    JobFiles f;
    const ToolRun run = RunTool(Concat({"--virtual", f.device, "--unplugged"}, Concat(f.Write(), {"verify", "--image1", f.image1})));
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.out.find("  failed: USB device open failed."), std::string::npos);
    EXPECT_NE(run.out.find("  1 write        failed"), std::string::npos);
    EXPECT_NE(run.out.find("  2 verify       skipped"), std::string::npos);
}

// A box that does not end the job comes as a notice: the job goes on to its success.
TEST(ToolJobs, ANoticeIsSaidAndTheJobGoesOn)
{
    JobFiles f;
    const std::string folder = f.dir + "tool\\";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    for (const char* file : {"tolvawrite.exe", "TolvaWriter.dll", "USBDisk.dll"})
        ASSERT_TRUE(CopyFileA((ToolFolder() + file).c_str(), (folder + file).c_str(), FALSE)) << file;
    ASSERT_TRUE(CopyFileA(NO_GET_FILE_LEN_DLL, (folder + "FileAttributes.dll").c_str(), FALSE));
    const std::string disk = f.dir + "disk.img";
    WriteFileBytes(disk, std::vector<uint8_t>(1024 * 1024));
    const ToolRun run = RunToolIn(folder, {"disk", "--disk", disk, "--image1", f.image1, "--image3", f.image2});
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.exitCode, 0u);
    const std::vector<std::string> lines = SplitLines(run.out, false);
    const auto notice = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.rfind("  notice: Get 'GetFileLen()'", 0) == 0; });
    ASSERT_NE(notice, lines.end());
    EXPECT_TRUE(Contains(*notice, "Error Code 127: Procedure not found.")) << "the box's text on one line";
    EXPECT_FALSE(Contains(run.out, "  failed: ")) << "a notice is no failure";
    EXPECT_TRUE(Contains(run.out, "  1 disk         succeeded"));
}

TEST(ToolProgress, PlainLinesAtEveryTenthOfAFile)
{
    JobFiles f;
    const ToolRun run = RunTool(Concat({"--virtual", f.device, "--progress", "lines"}, f.Write()));
    SCOPED_TRACE(Describe(run));
    ASSERT_EQ(run.exitCode, 0u);
    // No line is redrawn, and lines end with a line feed alone.
    ASSERT_EQ(run.out.find('\r'), std::string::npos);
    const std::vector<std::string> lines = SplitLines(run.out, false);
    // system1.img: 40 KiB in ten 4096-byte blocks, a line at each tenth.
    std::vector<std::string> image1Lines;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(image1Lines),
                 [](const std::string& l) { return l.rfind("  system1.img  ", 0) == 0; });
    ASSERT_EQ(image1Lines.size(), 11u);
    EXPECT_NE(image1Lines.front().find("  0%  0.0 KiB of 40.0 KiB"), std::string::npos);
    EXPECT_NE(image1Lines.back().find("100%  40.0 KiB of 40.0 KiB"), std::string::npos);
    EXPECT_NE(image1Lines.back().find(" left, plan "), std::string::npos) << "the whole plan's time left";
    for (const char* name : {"  boot.bin  ", "  writer.bin  ", "  system2.img  "})
        EXPECT_GE(CountContaining(lines, name), 2u) << name;
}

TEST(ToolProgress, InPlaceLinesAreRedrawnAndEndedOncePerFile)
{
    JobFiles f;
    const ToolRun run = RunTool(Concat({"--virtual", f.device, "--progress", "in-place"}, f.Write()));
    SCOPED_TRACE(Describe(run));
    ASSERT_EQ(run.exitCode, 0u);
    const std::vector<std::string> newlineEnded = SplitLines(run.out, false);
    const std::vector<std::string> drawn = SplitLines(run.out, true);
    for (const char* name : {"  boot.bin  ", "  writer.bin  ", "  system1.img  ", "  system2.img  "}) {
        EXPECT_EQ(CountContaining(newlineEnded, name), 1u) << name << ": one line on the screen";
        EXPECT_GE(CountContaining(drawn, name), 2u) << name << ": drawn more than once";
    }
    EXPECT_NE(run.out.find("\r  system1.img  100%  40.0 KiB of 40.0 KiB"), std::string::npos);
}

}  // namespace
