// --loop --all, a line of sockets, and what its records trace of each device; the limits
// of a run: --jobs for how many devices at once, --timeout for how long a device's plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "tool_fixture.h"
#include "tool_records.h"

namespace {

using nlohmann::json;

// Picks out the verdict lines, which open with "====" or "####". A carriage return ends a line
// here too, so progress text redrawn in place ahead of a verdict is split off and cannot hide the
// head of the line.
std::vector<std::string> BigLines(const std::string& out)
{
    std::vector<std::string> big;
    for (const std::string& line : SplitLines(out, true)) {
        if (line.rfind("====", 0) == 0 || line.rfind("####", 0) == 0)
            big.push_back(line);
    }
    return big;
}

// Gives the index of the first line that begins with head, or lines.size() when none does. The
// callers use both: an index below lines.size() shows that a line is there, and two indexes
// compared give the order of printing.
size_t LineIndex(const std::vector<std::string>& lines, const std::string& head)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(head, 0) == 0)
            return i;
    }
    return lines.size();
}

TEST(ToolLine, EverySocketRunsItsOwnLoopAndEachRecordTracesItsDevice)
{
    JobFiles f;
    // Four sockets: a device that passes, one that fails, one pulled mid-job, one that
    // passes; then a second device on E: once the first is taken off.
    const std::string station =
        Station(f, "line", "", "E\nF fail-command 30\nG pulled-at 40\nH\nE away 4\n");
    const std::string record = f.dir + "line.json";
    const std::string logs = f.dir + "logs";
    // --count equals the five lines of the station, so the loop ends by itself once the four
    // sockets and the second device on E: are done.
    const ToolRun run = RunTool(Concat({"--virtual", station, "--loop", "--all", "--count", "5", "--json", record,
                                        "--log-dir", logs, "--station", "S-04", "--operator", "Ana B", "--batch",
                                        "B-2027-01"},
                                       Concat(f.Write(), {"verify", "--image1", f.image1})));
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.exitCode, 1u) << "two devices failed";
    std::vector<std::string> big = BigLines(run.out);
    ASSERT_EQ(big.size(), 5u);
    // The sockets run side by side, so their verdicts come in no fixed order, and E: passes twice:
    // a multiset ignores the order yet keeps the duplicate. substr(21, 8) skips twenty signs and a
    // space and takes, for example, "E: PASS " with its closing space.
    std::multiset<std::string> verdicts;
    for (const std::string& line : big)
        verdicts.insert(line.substr(21, 8));
    EXPECT_EQ(verdicts, (std::multiset<std::string>{"E: PASS ", "E: PASS ", "F: FAIL ", "G: FAIL ", "H: PASS "}));
    EXPECT_TRUE(Contains(big.back(), "(passed 3, failed 2)")) << "running counts";
    EXPECT_TRUE(Contains(run.out, "E:  taken off: the socket is free"));
    EXPECT_TRUE(Contains(run.out, "line ended: 5 devices, passed 3, failed 2"));
    EXPECT_TRUE(Contains(run.out, "E:  write  system1.img  100%")) << "progress per socket";
    // Arrivals count the station's lines from 1: 1 and 5 are the two devices on E:, and 4 is H:.
    // The failing F: and G: are 2 and 3.
    for (const char* arrival : {"1", "4", "5"})
        EXPECT_TRUE(FileExists(station + "\\arrival-" + arrival + "\\area1.bin")) << arrival;

    const std::vector<json> lines = Records(record);
    ASSERT_EQ(lines.size(), 10u) << "a write and a verify for each of five devices";
    const std::string runId = lines[0]["run_id"];
    EXPECT_FALSE(runId.empty());
    // A device's write and verify name the same log, so ten records must leave five different
    // paths in the set.
    std::set<std::string> logFiles;
    for (const json& j : lines) {
        SCOPED_TRACE(j.dump());
        EXPECT_EQ(j["run_id"], runId) << "one run id for the whole line";
        EXPECT_EQ(j["station"], "S-04");
        EXPECT_EQ(j["operator"], "Ana B");
        EXPECT_EQ(j["batch"], "B-2027-01");
        EXPECT_TRUE(j["usb_serial"].is_null()) << "the virtual device reports none";
        EXPECT_TRUE(j["usb_port"].is_null());
        const std::string log = j["log_file"];
        EXPECT_TRUE(FileExists(log)) << log;
        logFiles.insert(log);
        if (j["drive"] == "G:" && j["job"] == "write") {
            EXPECT_EQ(j["outcome"], "failed");
            EXPECT_EQ(j["error_code"], 1167) << "the device is not connected any more";
            EXPECT_EQ(j["failure_kind"], "request");
            EXPECT_TRUE(j["failed_command"].is_number()) << "the command the device was gone for";
        } else if (j["outcome"] == "succeeded") {
            EXPECT_TRUE(j["failure_kind"].is_null());
            EXPECT_TRUE(j["failed_command"].is_null());
        }
        // On these two sockets the write before it failed, so the verify gets its record without
        // having started.
        if ((j["drive"] == "F:" || j["drive"] == "G:") && j["job"] == "verify") {
            EXPECT_EQ(j["outcome"], "skipped");
            EXPECT_TRUE(j["started"].is_null()) << "a job that never ran";
        } else {
            // Compared as text, which orders times only while both fields keep one fixed-width
            // form with the year first.
            EXPECT_LE(j["started"].get<std::string>(), j["time"].get<std::string>()) << "the time is the job's end";
        }
    }
    EXPECT_EQ(logFiles.size(), 5u) << "one log per device";
    // The set is sorted, so this is whichever of the five logs comes first by path.
    const std::vector<uint8_t> bytes = ReadFileBytes(*logFiles.begin());
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_TRUE(Contains(log, "  system1.img   50%")) << log;
    EXPECT_TRUE(Contains(log, "  1 write        ")) << log;
}

TEST(ToolLimits, JobsCapsTheDevicesAtOnceAndTimeoutEndsAPlanAsAFailure)
{
    JobFiles f;
    const std::string two = Station(f, "two", "E\nF\n");
    const ToolRun capped = RunTool(Concat({"--virtual", two, "--all", "--jobs", "1", "--progress", "lines"}, f.Write()));
    {
        SCOPED_TRACE(Describe(capped));
        EXPECT_EQ(capped.exitCode, 0u);
        const std::vector<std::string> lines = SplitLines(capped.out, false);
        EXPECT_LT(LineIndex(lines, "E:  passed (exit 0)"), LineIndex(lines, "F:  write")) << "F: waited for E:";
        // The percentage is padded to three places after two spaces, so 0%, 50% and 100% all end
        // in the same column.
        for (const char* tenth : {"E:  write  system1.img    0%", "E:  write  system1.img   50%",
                                  "E:  write  system1.img  100%"})
            EXPECT_LT(LineIndex(lines, tenth), lines.size()) << tenth << ": piped lines at every tenth";
    }
    // 20 kB/s: the plan needs some seconds.
    const std::string slow = Station(f, "slow", "E latency 0 20000\n");
    const std::string record = f.dir + "record.json";
    // The 40 KiB of image1 alone, 40960 bytes at 20000 a second, take about two seconds, twice the
    // limit of one second. The plan is therefore cut off inside its write, and the verify behind
    // it is only recorded as skipped.
    const ToolRun late = RunTool(Concat({"--virtual", slow, "--timeout", "1", "--json", record},
                                        Concat(f.Write(), {"verify", "--image1", f.image1})));
    SCOPED_TRACE(Describe(late));
    EXPECT_EQ(late.exitCode, 1u);
    EXPECT_TRUE(Contains(late.out, "timed out: the plan ran longer than --timeout 1 s"));
    const std::vector<json> lines = Records(record);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["outcome"], "failed");
    EXPECT_TRUE(Contains(lines[0]["reason"], "timed out")) << lines[0]["reason"];
    EXPECT_EQ(lines[1]["outcome"], "skipped");
}

}  // namespace
