// --all: the plan on every device present at once, one worker process per device; the
// summary per device, the exit code, and the records the workers append.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tool_fixture.h"

namespace {

std::string LineStarting(const std::string& text, const std::string& head)
{
    for (const std::string& line : SplitLines(text, true)) {
        if (line.rfind(head, 0) == 0)
            return line;
    }
    return "";
}

TEST(ToolFleet, AllRunsEveryDeviceAndTheSummarySaysWhichFailedAndWhy)
{
    JobFiles f;
    // Slow buses (50 kB/s), so that the live lines have something to show.
    const std::string station = Station(f, "station", "E latency 0 50000\nF fail-command 30\nG latency 0 50000\n");
    const std::string record = f.dir + "record.json";
    const ToolRun run = RunTool(Concat({"--virtual", station, "--json", record, "--all"},
                                       Concat(f.Write(), {"verify", "--image1", f.image1, "--image2", f.image2})));
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.exitCode, 1u) << "one device failed";
    EXPECT_TRUE(Contains(run.out, "running on 3 devices: E:, F:, G:"));
    EXPECT_EQ(LineStarting(run.out, "  E:  passed  ").empty(), false);
    EXPECT_EQ(LineStarting(run.out, "  G:  passed  ").empty(), false);
    const std::string failed = LineStarting(run.out, "  F:  FAILED  write failed: ");
    EXPECT_FALSE(failed.empty());
    EXPECT_TRUE(Contains(failed, "fail")) << failed;
    EXPECT_FALSE(LineStarting(run.out, "3 devices: 2 passed, 1 failed (F:); ").empty());
    // Live lines name the drive, the job, the percentage, MiB/s and the time left.
    EXPECT_FALSE(LineStarting(run.out, "E:  write  ").empty());
    // Each device's image went to its own areas.
    for (const char* d : {"E", "G"}) {
        const std::vector<uint8_t> area = ReadFileBytes(station + "\\" + d + "\\area1.bin");
        ASSERT_GE(area.size(), f.image1Bytes.size()) << d;
        EXPECT_TRUE(std::equal(f.image1Bytes.begin(), f.image1Bytes.end(), area.begin())) << d;
    }
    // Records: E and G a write and a verify each, F its failed write.
    std::vector<std::string> seen;
    const std::vector<uint8_t> bytes = ReadFileBytes(record);
    for (const std::string& line : SplitLines(std::string(bytes.begin(), bytes.end()), false)) {
        const nlohmann::json j = nlohmann::json::parse(line);
        // The workers read copies of their own; the records name the user's files.
        std::vector<std::string> paths;
        for (const auto& image : j["images"])
            paths.push_back(image["path"]);
        if (j["outcome"] == "failed")
            paths.push_back(j["failed_file"]);
        for (const std::string& path : paths)
            EXPECT_TRUE(path == f.boot || path == f.writer || path == f.image1 || path == f.image2) << path;
        seen.push_back(j["drive"].get<std::string>() + " " + j["job"].get<std::string>() + " " +
                       j["outcome"].get<std::string>());
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"E: verify succeeded", "E: write succeeded", "F: verify skipped", "F: write failed",
                                              "G: verify succeeded", "G: write succeeded"}));
}

}  // namespace
