// tolvawrite.exe and the devices present: the list, one device chosen by its letter, the
// lock that keeps a second process off a device, and the choices refused before any
// device is touched.
#include <gtest/gtest.h>

#include "framework/handle.h"
#include "tool_fixture.h"

namespace {

// The cases cover a letter with and without its colon, a comment line, and a device that refuses
// the probe and so is not listed. Finding no device is still a successful run with exit code 0.
TEST(ToolStation, DevicesListsEachLetterWithTheDescriptorsTexts)
{
    JobFiles f;
    const struct {
        std::string devices;
        std::vector<std::string> lines;
    } cases[] = {
        {"E\nG fail-command 5\n", {"E:  Tolva Virtual Device", "G:  Tolva Virtual Device"}},
        {"# one device\nK:\n", {"K:  Tolva Virtual Device"}},
        {"H refuse-probe\n", {"no Tolva device is present"}},
    };
    // Numbers the stations, so that each case gets a name of its own and none meets what an
    // earlier one left behind.
    int n = 0;
    for (const auto& c : cases) {
        const std::string station = Station(f, "station" + std::to_string(++n), c.devices);
        const ToolRun run = RunTool({"--virtual", station, "devices"});
        SCOPED_TRACE(Describe(run));
        EXPECT_EQ(run.exitCode, 0u);
        // The whole output is compared, so an extra line fails as surely as a missing one.
        EXPECT_EQ(SplitLines(run.out, false), c.lines);
    }
}

// The letter is passed in lower case on purpose: the parser turns "f:" into F, and the image is
// then looked for in folder F.
TEST(ToolStation, DriveRunsThePlanOnThatDeviceAlone)
{
    JobFiles f;
    const std::string station = Station(f, "station", "E\nF\nG\n");
    const ToolRun run = RunTool(Concat({"--virtual", station, "--drive", "f:"}, f.Write()));
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(Contains(run.out, "  Write success."));
    // The image landed in F's area 1; E and G were never driven.
    const std::vector<uint8_t> area = ReadFileBytes(station + "\\F\\area1.bin");
    // The area file may be longer than the image, so only its beginning is compared. The size must
    // be asserted first, or std::equal would read past the end of a short file.
    ASSERT_GE(area.size(), f.image1Bytes.size());
    EXPECT_TRUE(std::equal(f.image1Bytes.begin(), f.image1Bytes.end(), area.begin()));
    EXPECT_FALSE(FileExists(station + "\\E\\area1.bin"));
    EXPECT_FALSE(FileExists(station + "\\G\\area1.bin"));
}

TEST(ToolStation, ADeviceDrivenByAnotherProcessIsRefused)
{
    JobFiles f;
    const std::string station = Station(f, "station", "E\n");
    // What a second tolvawrite on E: holds while it runs.
    CHandle held(CreateFileA((station + "\\E.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             0, nullptr));
    ASSERT_NE(held.Get(), INVALID_HANDLE_VALUE);
    const ToolRun busy = RunTool(Concat({"--virtual", station, "--drive", "E:"}, f.Write()));
    held.Reset();
    SCOPED_TRACE(Describe(busy));
    EXPECT_EQ(busy.exitCode, kBadArgument);
    EXPECT_TRUE(Contains(busy.err, "the device on E: is being driven by another tolvawrite"));
    EXPECT_FALSE(FileExists(station + "\\E\\area1.bin"));
    const ToolRun free = RunTool(Concat({"--virtual", station, "--drive", "E:"}, f.Write()));
    EXPECT_EQ(free.exitCode, 0u) << Describe(free);
}

TEST(ToolStation, BadDeviceChoicesAreOneLineAndExitTwoBeforeAnyDeviceIsTouched)
{
    JobFiles f;
    const std::string station = Station(f, "station", "E\nG\n");
    const std::string empty = Station(f, "empty", "H refuse-probe\n");
    const std::string unwritable = f.dir + "nofolder\\record.json";
    const std::string none = Station(f, "none", "# the sockets are empty today\n");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {Concat({"--virtual", station, "--drive", "F:"}, f.Write()), "--drive F: has no Tolva device (present: E:, G:)"},
        {Concat({"--virtual", empty, "--all"}, f.Write()), "--all: no Tolva device is present"},
        {Concat({"--virtual", station, "--jobs", "2"}, f.Write()), "--jobs belongs to --all"},
        {Concat({"--virtual", station, "--loop", "--all", "--drive", "E:"}, f.Write()), "--all runs on every device"},
        {Concat({"--virtual", station, "--json", unwritable}, f.Write()), "--json: cannot write to"},
        {Concat({"--virtual", station, "--json", f.dir}, f.Write()), "--json: cannot write to"},
        {Concat({"--virtual", station, "--drive", "B:"}, f.Write()), "--drive takes a drive letter C: to Z:, not B:"},
        {Concat({"--virtual", station, "--drive", "EF"}, f.Write()), "--drive takes a drive letter C: to Z:, not EF"},
        {Concat({"--virtual", station, "--all", "--drive", "E:"}, f.Write()), "--all runs on every device"},
        {Concat({"--virtual", station, "--count", "2"}, f.Write()), "--count belongs to --loop"},
        {Concat({"--virtual", station, "--wait", "x"}, f.Write()), "--wait takes a number"},
        {{"--virtual", station, "devices", "write"}, "devices lists the devices and runs no job"},
        {Concat({"--virtual", none}, f.Write()), "devices.txt lists no device"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args);
        SCOPED_TRACE(Describe(run));
        EXPECT_EQ(run.exitCode, kBadArgument);
        EXPECT_EQ(SplitLines(run.err, false).size(), 1u) << "one line";
        EXPECT_TRUE(Contains(run.err, c.message)) << "expected: " << c.message;
        EXPECT_EQ(run.out, "") << "nothing may run after a bad choice";
        for (const char* letter : {"E", "G"})
            EXPECT_FALSE(FileExists(station + "\\" + letter + "\\state.txt")) << letter << ": a device was driven";
    }
}

TEST(ToolStation, VersionNamesTheToolAndTheDll)
{
    const ToolRun run = RunTool({"--version"});
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.exitCode, 0u);
    const std::vector<std::string> lines = SplitLines(run.out, false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "tolvawrite 2.0.0");
    // rfind from position 0 is a test for a prefix; what follows the opening parenthesis is left
    // unchecked.
    EXPECT_EQ(lines[1].rfind("TolvaWriter.dll 1.0.0.0 (", 0), 0u) << lines[1];
}

TEST(ToolStation, WaitCountsTheSecondsUntilADeviceArrivesOrGivesUpWithAHint)
{
    JobFiles f;
    const std::string late = Station(f, "late", "", "E away 4 stays 9\n");
    // One wait ends in a finished write, the other runs out after 2 s with exit code 1, the code
    // of a failed run and not of a bad argument.
    const struct {
        std::vector<std::string> args;
        DWORD exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {Concat({"--virtual", late, "--wait", "20"}, f.Write()), 0, "  Write success.", ""},
        {Concat({"--virtual", f.device, "--unplugged", "--wait", "2"}, f.Write()), 1, "",
         "no Tolva device appeared in 2 s: is it plugged in, and does it show as a drive?"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args);
        SCOPED_TRACE(Describe(run));
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Expected in both cases, so the late device must still be absent when the first second is
        // counted.
        EXPECT_TRUE(Contains(run.out, "  waiting for a Tolva device on any drive  1 s"));
        EXPECT_TRUE(Contains(run.out, c.out));
        EXPECT_TRUE(Contains(run.err, c.err));
    }
}

}  // namespace
