// --loop over scripted arrivals: one device after another, a pass or fail line for each
// with the running counts, waits for arrival and departure that say what they wait for.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/handle.h"
#include "tool_fixture.h"

namespace {

std::vector<std::string> BigLines(const std::string& out)
{
    std::vector<std::string> big;
    for (const std::string& line : SplitLines(out, true)) {
        if (line.rfind("====", 0) == 0 || line.rfind("####", 0) == 0)
            big.push_back(line);
    }
    return big;
}

TEST(ToolLoop, EachArrivalGetsItsPassOrFailLineWithTheRunningCounts)
{
    JobFiles f;
    const std::string station = Station(f, "line", "", "E\nF fail-command 30 stays 5\nE away 2\n");
    const std::string logs = f.dir + "logs";
    const ToolRun run = RunTool(Concat({"--virtual", station, "--loop", "--count", "3", "--log-dir", logs}, f.Write()));
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.exitCode, 1u) << "one device failed";
    const std::vector<std::string> big = BigLines(run.out);
    ASSERT_EQ(big.size(), 3u);
    EXPECT_EQ(big[0], "==================== E: PASS ====================  (passed 1, failed 0)");
    EXPECT_EQ(big[1].rfind("#################### F: FAIL ####################  (passed 1, failed 1)  write failed: ", 0),
              0u)
        << big[1];
    EXPECT_EQ(big[2], "==================== E: PASS ====================  (passed 2, failed 1)");
    EXPECT_TRUE(Contains(run.out, "loop ended: 3 devices, passed 2, failed 1"));
    EXPECT_TRUE(Contains(run.out, "  waiting for a Tolva device on any drive  (passed 1, failed 1; Ctrl+C ends the loop)"));
    EXPECT_TRUE(Contains(run.out, "  take the device off F: to go on"));
    // Every arrival was a device of its own: each has its areas, and its log from its
    // first line to its verdict.
    const std::vector<std::string> verdicts = {"E: PASS", "F: FAIL", "E: PASS"};
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(FileExists(station + "\\arrival-" + std::to_string(n) + "\\area1.bin")) << n;
        WIN32_FIND_DATAA found;
        const std::string pattern = logs + "\\*-" + verdicts[n - 1].substr(0, 1) + "-" + std::to_string(n) + ".log";
        const CFindHandle search(FindFirstFileA(pattern.c_str(), &found));
        ASSERT_NE(search.Get(), INVALID_HANDLE_VALUE) << pattern;
        const std::vector<uint8_t> bytes = ReadFileBytes(logs + "\\" + found.cFileName);
        const std::string log(bytes.begin(), bytes.end());
        EXPECT_TRUE(Contains(log, std::string("device on ") + verdicts[n - 1].substr(0, 2))) << log;
        EXPECT_TRUE(Contains(log, verdicts[n - 1])) << log;
    }
}

TEST(ToolLoop, CountEndsTheLoopAfterTheLastDevicesRecordWithoutWaitingForItsRemoval)
{
    JobFiles f;
    // The device would stay on for a thousand looks at the bus.
    const std::string station = Station(f, "line", "", "E stays 1000\n");
    const std::string record = f.dir + "record.json";
    const ToolRun run =
        RunTool(Concat({"--virtual", station, "--loop", "--count", "1", "--json", record}, f.Write()), 60000);
    SCOPED_TRACE(Describe(run));
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(Contains(run.out, "--count 1 reached: the device on E: can be taken off"));
    EXPECT_TRUE(Contains(run.out, "loop ended: 1 device, passed 1, failed 0"));
    EXPECT_FALSE(ReadFileBytes(record).empty());
}

TEST(ToolLoop, ALoopHeldToOneDriveWaitsForADeviceThere)
{
    JobFiles f;
    const std::string station = Station(f, "line", "", "F\nE\n");
    const ToolRun run = RunTool(Concat({"--virtual", station, "--loop", "--count", "1", "--drive", "E:"}, f.Write()));
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(BigLines(run.out), (std::vector<std::string>{"==================== E: PASS ====================  (passed 1, failed 0)"}));
    // The first arrival, on F:, was never driven; the second, on E:, holds the image.
    const std::vector<uint8_t> f1 = ReadFileBytes(station + "\\arrival-1\\area1.bin");
    const std::vector<uint8_t> e2 = ReadFileBytes(station + "\\arrival-2\\area1.bin");
    EXPECT_LT(f1.size(), f.image1Bytes.size());
    ASSERT_GE(e2.size(), f.image1Bytes.size());
    EXPECT_TRUE(std::equal(f.image1Bytes.begin(), f.image1Bytes.end(), e2.begin()));
}

}  // namespace
