// The native tolvawrite against the library with the Tolva model in place of SG_IO
// (tolvawrite-virtual --virtual DIR), run as a child process as a shell runs it: the
// jobs and their records, the bad input that must leave the device untouched, a device
// that goes away, a device another run holds, --all, Ctrl+C and the disk job's refusal.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tool_child.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kFailed = 1;
constexpr int kBadArgument = 2;
constexpr int kCancelled = 3;

std::string Pattern(size_t n, unsigned seed)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
    return bytes;
}

void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<json> Records(const fs::path& path)
{
    std::vector<json> records;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        records.push_back(json::parse(line, nullptr, false));
    return records;
}

std::string Told(const ToolRun& run)
{
    return "exit " + std::to_string(run.exitCode) + "\n--- out:\n" + run.out + "--- err:\n" + run.err;
}

// A folder of its own with a small device job's files, and the virtual device in "device".
class NativeTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tolva-native-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteBytes(dir / "boot.bin", Pattern(6000, 1));
        WriteBytes(dir / "writer.bin", Pattern(9000, 2));
        WriteBytes(dir / "system1.img", Pattern(40 * 1024, 3));
        WriteBytes(dir / "system2.img", Pattern(10 * 1024 + 512, 4));
    }
    void TearDown() override { fs::remove_all(dir); }

    ToolRun Run(std::vector<std::string> args) const { return RunTool(args, dir.string()); }

    // A station of several devices, `devices` the text of its devices.txt.
    std::string Station(const std::string& name, const std::string& devices) const
    {
        fs::create_directories(dir / name);
        WriteBytes(dir / name / "devices.txt", devices);
        return name;
    }

    static std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    const std::vector<std::string> write = {"write", "--boot", "./boot.bin", "--writer", "./writer.bin", "--image1",
                                            "./system1.img", "--image2", "./system2.img"};
    fs::path dir;
};

TEST_F(NativeTool, WritesVerifiesAndUploadsWithRecordsThatNameThePortAndTheVersions)
{
    const ToolRun run = Run(With({"--virtual", "device", "--json", "records.json", "--progress", "lines"},
                                 With(write, {"verify", "--image1", "./system1.img", "--image2", "./system2.img",
                                              "upload", "--image1", "./system1.img", "--image1-out", "./up1.img",
                                              "--image2", "./system2.img", "--image2-out", "./up2.img"})));
    ASSERT_EQ(run.exitCode, 0) << Told(run);
    EXPECT_EQ(ReadBytes(dir / "up1.img"), ReadBytes(dir / "system1.img"));
    EXPECT_EQ(ReadBytes(dir / "up2.img"), ReadBytes(dir / "system2.img"));
    const std::vector<json> records = Records(dir / "records.json");
    ASSERT_EQ(records.size(), 3u) << Told(run);
    const char* jobs[] = {"write", "verify", "upload"};
    for (size_t i = 0; i < records.size(); ++i) {
        const json& r = records[i];
        EXPECT_EQ(r.value("job", ""), jobs[i]);
        EXPECT_EQ(r.value("outcome", ""), "succeeded") << r.dump();
        EXPECT_EQ(r.value("usb_port", ""), "1-1");
        EXPECT_EQ(r.value("usb_serial", ""), "VIRTUAL0");
        EXPECT_EQ(r.value("tool", ""), "2.0.0");
        EXPECT_EQ(r.value("dll", ""), "1.0.0");
        EXPECT_TRUE(r.value("drive", "").ends_with("/sdb")) << r.dump();
    }
    EXPECT_EQ(records[0]["bytes_done"], json({6000, 9000, 40 * 1024, 10 * 1024 + 512}));
}

TEST_F(NativeTool, AVerifyAgainstOtherBytesFailsAndNamesTheFirstDifference)
{
    ASSERT_EQ(Run(With({"--virtual", "device"}, write)).exitCode, 0);
    std::string other = Pattern(40 * 1024, 3);
    other[5000] ^= 0x5A;
    WriteBytes(dir / "other.img", other);
    const ToolRun run = Run({"--virtual", "device", "--json", "records.json", "write", "--boot", "./boot.bin",
                             "--writer", "./writer.bin", "--image1", "./system1.img", "verify", "--image1",
                             "./other.img"});
    EXPECT_EQ(run.exitCode, kFailed) << Told(run);
    const std::vector<json> records = Records(dir / "records.json");
    ASSERT_EQ(records.size(), 2u) << Told(run);
    EXPECT_EQ(records[1].value("outcome", ""), "failed");
    EXPECT_EQ(records[1].value("first_difference", 0), 5000);
    EXPECT_NE(run.out.find("differs from the device at byte 5000"), std::string::npos) << Told(run);
}

// Bad input before any job: one line that names it, its exit code, and the device's
// files as they were.
TEST_F(NativeTool, BadInputIsRefusedByNameAndWritesNothing)
{
    ASSERT_EQ(Run(With({"--virtual", "device"}, write)).exitCode, 0);
    Station("refusing", "1-1 refuse-probe\n");
    Station("badline", "1-1 shiny\n");
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--virtual", "device", "--drive", "1-2"}, kBadArgument, "--drive 1-2 has no Tolva device (present: 1-1"},
        {{"--virtual", "device", "--drive", "/dev/null"}, kBadArgument, "--drive /dev/null is not a Tolva device"},
        {{"--virtual", "device", "--drive", "/dev/no-such-node"}, kBadArgument,
         "--drive /dev/no-such-node: no such device node"},
        {{"--virtual", "device", "--drive", "E:"}, kBadArgument, "--drive takes a USB port path"},
        {{"--virtual", "device", "--drive", "1-1", "--drive", "1-1"}, kBadArgument, "--drive"},
        {{"--virtual", "refusing", "--drive", "1-1"}, kBadArgument, "does not answer the Tolva probe"},
        {{"--virtual", "badline"}, kBadArgument, "devices.txt line 1: cannot read shiny"},
        {{"--virtual", "device", "--usb-property"}, kBadArgument, "--usb-property"},
    };
    const std::string before = FolderBytes((dir / "device").string());
    for (const Case& c : cases) {
        const ToolRun run = Run(With(c.options, write));
        EXPECT_EQ(run.exitCode, c.exitCode) << Told(run);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << Told(run);
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << Told(run);
        EXPECT_EQ(FolderBytes((dir / "device").string()), before) << Told(run);
    }
}

TEST_F(NativeTool, ADeviceThatGoesAwayMidJobFailsTheRunAsGone)
{
    Station("station", "1-1 pulled-at 40\n");
    const ToolRun run = Run(With({"--virtual", "station", "--json", "records.json"}, write));
    EXPECT_EQ(run.exitCode, kFailed) << Told(run);
    const std::vector<json> records = Records(dir / "records.json");
    ASSERT_EQ(records.size(), 1u) << Told(run);
    EXPECT_EQ(records[0].value("outcome", ""), "failed");
    EXPECT_EQ(records[0].value("failure_kind", ""), "request");
    EXPECT_EQ(records[0].value("error_code", 0u), 0x10001u) << records[0].dump();  // the device gone
}

// Another run holds the device (its lock, taken here as that run would): a run named to
// it is refused at once and records it busy; the device receives nothing.
TEST_F(NativeTool, ADeviceAnotherRunHoldsIsPassedOverAndUntouched)
{
    ASSERT_EQ(Run(With({"--virtual", "device"}, write)).exitCode, 0);
    const std::string before = FolderBytes((dir / "device").string());
    const int held = open((dir / "device" / "tolvawrite-port-1-1.lock").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const ToolRun named = Run(With({"--virtual", "device", "--drive", "1-1", "--json", "records.json"}, write));
    EXPECT_EQ(named.exitCode, kBadArgument) << Told(named);
    EXPECT_NE(named.err.find("the device on 1-1 is being driven by another tolvawrite"), std::string::npos);
    const ToolRun listed = Run({"--virtual", "device", "devices"});
    EXPECT_NE(listed.out.find("1-1  "), std::string::npos) << Told(listed);
    EXPECT_NE(listed.out.find("(busy: driven by another tolvawrite)"), std::string::npos) << Told(listed);
    const ToolRun found = Run(With({"--virtual", "device", "--wait", "1", "--json", "records.json"}, write));
    EXPECT_EQ(found.exitCode, kFailed) << Told(found);
    EXPECT_NE(found.err.find("no free Tolva device appeared on any port in 1 s (busy: 1-1)"), std::string::npos)
        << Told(found);
    close(held);
    EXPECT_EQ(FolderBytes((dir / "device").string()), before);
    const std::vector<json> records = Records(dir / "records.json");
    ASSERT_EQ(records.size(), 2u);
    for (const json& r : records) {
        EXPECT_EQ(r.value("outcome", ""), "busy") << r.dump();
        EXPECT_EQ(r.value("usb_port", ""), "1-1");
    }
}

TEST_F(NativeTool, AllRunsEveryDeviceAtOnceAndSaysWhichFailed)
{
    const std::string station = Station("station", "10-1\n1-1\n1-2 fail-command 5\n2-1\n");
    const ToolRun run = Run(With({"--virtual", station, "--all", "--json", "records.json", "--progress", "lines"},
                                 {"write", "--boot", "./boot.bin", "--writer", "./writer.bin", "--image1",
                                  "./system1.img", "upload", "--image1", "./system1.img", "--image1-out",
                                  "./up.img"}));
    EXPECT_EQ(run.exitCode, kFailed) << Told(run);
    // In port order: bus 10 after bus 2.
    EXPECT_NE(run.out.find("running on 4 devices: 1-1, 1-2, 2-1, 10-1"), std::string::npos) << Told(run);
    EXPECT_NE(run.out.find("4 devices: 3 passed, 1 failed (1-2)"), std::string::npos) << Told(run);
    // Each device's upload in a file of its own.
    EXPECT_EQ(ReadBytes(dir / "up-1-1.img"), ReadBytes(dir / "system1.img"));
    EXPECT_EQ(ReadBytes(dir / "up-2-1.img"), ReadBytes(dir / "system1.img"));
    std::map<std::string, std::vector<std::string>> outcomes;
    for (const json& r : Records(dir / "records.json"))
        outcomes[r.value("usb_port", "")].push_back(r.value("outcome", ""));
    using Outcomes = std::vector<std::string>;
    EXPECT_EQ(outcomes["1-1"], (Outcomes{"succeeded", "succeeded"}));
    EXPECT_EQ(outcomes["1-2"], (Outcomes{"failed", "skipped"}));
    EXPECT_EQ(outcomes["2-1"], (Outcomes{"succeeded", "succeeded"}));
    EXPECT_EQ(outcomes["10-1"], (Outcomes{"succeeded", "succeeded"}));
}

TEST_F(NativeTool, CtrlCStopsTheRunningJobAndTheRunSaysCancelled)
{
    // Slow enough to be caught in the middle: 2 ms a command.
    const std::string station = Station("station", "1-1 latency 2000 0\n");
    RunningTool tool(With({"--virtual", station, "--json", "records.json", "--progress", "lines"}, write), dir.string());
    ASSERT_TRUE(tool.WaitForLine("system1.img", 30));
    tool.Signal(SIGINT);
    const ToolRun run = tool.Finish();
    EXPECT_EQ(run.exitCode, kCancelled) << Told(run);
    const std::vector<json> records = Records(dir / "records.json");
    ASSERT_EQ(records.size(), 1u) << Told(run);
    EXPECT_EQ(records[0].value("outcome", ""), "cancelled") << records[0].dump();
}

// A station's loop: the device's big line with the counts; --count 1 ends after it, and
// Ctrl+C while the loop waits for the device to be taken off ends the loop there.
TEST_F(NativeTool, TheLoopSaysPassOrFailPerDeviceAndEndsAtItsCountOrOnCtrlC)
{
    const ToolRun counted = Run(With({"--virtual", "device", "--loop", "--count", "1", "--progress", "lines"}, write));
    EXPECT_EQ(counted.exitCode, 0) << Told(counted);
    EXPECT_NE(counted.out.find("==================== 1-1 PASS ====================  (passed 1, failed 0)"),
              std::string::npos)
        << Told(counted);
    EXPECT_NE(counted.out.find("--count 1 reached: the device on 1-1 can be taken off"), std::string::npos);

    RunningTool tool(With({"--virtual", "device", "--loop", "--progress", "lines"}, write), dir.string());
    ASSERT_TRUE(tool.WaitForLine("take the device off 1-1 to go on", 30));
    tool.Signal(SIGINT);
    const ToolRun stopped = tool.Finish();
    EXPECT_EQ(stopped.exitCode, 0) << Told(stopped);
    EXPECT_NE(stopped.out.find("Ctrl+C: the loop ends (the device on 1-1 is done)"), std::string::npos)
        << Told(stopped);
    EXPECT_NE(stopped.out.find("loop ended: 1 device, passed 1, failed 0"), std::string::npos);
}

TEST_F(NativeTool, AnUnpluggedRehearsalFailsAsTheLibrarysSearchDoes)
{
    const ToolRun run = Run(With({"--virtual", "empty", "--unplugged"}, write));
    EXPECT_EQ(run.exitCode, kFailed) << Told(run);
    EXPECT_NE(run.out.find("USB device open failed."), std::string::npos) << Told(run);
}

// The disk job goes to a whole removable USB disk alone: a file is refused by its name,
// and its bytes stay as they were.
TEST_F(NativeTool, TheDiskJobRefusesWhatIsNotARemovableDiskAndLeavesItsBytes)
{
    const std::string disk = Pattern(256 * 1024, 9);
    WriteBytes(dir / "disk.img", disk);
    const ToolRun run = Run({"--virtual", "device", "--json", "records.json", "disk", "--disk",
                             (dir / "disk.img").string(), "--image1", "./system1.img"});
    EXPECT_EQ(run.exitCode, kFailed) << Told(run);
    EXPECT_NE(run.out.find((dir / "disk.img").string()), std::string::npos) << "the refusal names the disk: " << Told(run);
    EXPECT_EQ(ReadBytes(dir / "disk.img"), disk);
}

// A line of sockets: every port's device written by a worker of its own, a big line each
// with the running counts, the failing one named; a device another run holds is passed
// over, recorded busy, and receives nothing.
TEST_F(NativeTool, ALineOfSocketsWritesEachArrivalAndPassesOverABusyOne)
{
    const std::string station = Station("station", "1-1\n1-2 fail-command 5\n2-1\n3-1\n");
    ASSERT_EQ(Run(With({"--virtual", station, "--drive", "1-1"}, write)).exitCode, 0);
    const std::string before = FolderBytes((dir / station / "1-1").string());
    const int held = open((dir / station / "tolvawrite-port-1-1.lock").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const ToolRun run = Run(With({"--virtual", station, "--loop", "--all", "--count", "3", "--json", "records.json",
                                  "--progress", "lines"},
                                 write));
    close(held);
    EXPECT_EQ(run.exitCode, kFailed) << Told(run);
    for (const char* said : {"==================== 2-1 PASS", "==================== 3-1 PASS",
                             "#################### 1-2 FAIL", "1-1  passed over: busy (driven by another tolvawrite)",
                             "line ended: 3 devices, passed 2, failed 1"})
        EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << Told(run);
    EXPECT_NE(run.out.find("write failed: USB device download fail."), std::string::npos) << Told(run);
    EXPECT_EQ(FolderBytes((dir / station / "1-1").string()), before);
    std::map<std::string, std::vector<std::string>> outcomes;
    for (const json& r : Records(dir / "records.json"))
        outcomes[r.value("usb_port", "")].push_back(r.value("outcome", ""));
    using Outcomes = std::vector<std::string>;
    EXPECT_EQ(outcomes["1-1"], (Outcomes{"busy"}));
    EXPECT_EQ(outcomes["1-2"], (Outcomes{"failed"}));
    EXPECT_EQ(outcomes["3-1"], (Outcomes{"succeeded"}));
}

// A written device stays on its socket until it is taken off: it is not written again,
// and Ctrl+C while the line waits ends it with the devices done.
TEST_F(NativeTool, ALineWritesADeviceOnceAndCtrlCEndsItAfterTheDevicesBeingWritten)
{
    const std::string station = Station("station", "1-1\n");
    RunningTool tool(With({"--virtual", station, "--loop", "--all", "--progress", "lines"}, write), dir.string());
    ASSERT_TRUE(tool.WaitForLine("1-1 PASS", 30));
    // Several looks at the line go by with the written device still on its socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    tool.Signal(SIGINT);
    const ToolRun run = tool.Finish();
    EXPECT_EQ(run.exitCode, 0) << Told(run);
    EXPECT_EQ(run.out.find("device 2 of the line"), std::string::npos) << Told(run);
    EXPECT_NE(run.out.find("Ctrl+C: no new device starts"), std::string::npos) << Told(run);
    EXPECT_NE(run.out.find("line ended: 1 device, passed 1, failed 0"), std::string::npos) << Told(run);
}

// disks lists this machine's disks (it only reads, so the machine's own are safe to list):
// the header of the Windows list and a line per disk; the disk that holds / never says
// yes. Under --virtual there are no virtual disks to list, and the refusal says so alone.
TEST_F(NativeTool, DisksListsThisMachinesDisksAndRefusesAVirtualListInOneLine)
{
    const ToolRun list = Run({"disks"});
    EXPECT_EQ(list.exitCode, 0) << Told(list);
    EXPECT_EQ(list.out.rfind("disk ", 0), 0u) << Told(list);
    EXPECT_NE(list.out.find("a disk job may write it\n"), std::string::npos) << Told(list);
    EXPECT_EQ(list.err, "") << Told(list);
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" / ") != std::string::npos) {
            EXPECT_NE(line.find(" no: "), std::string::npos) << "the root's disk is refused: " << line;
        }
    }

    const ToolRun refused = Run({"--virtual", "device", "disks"});
    EXPECT_EQ(refused.exitCode, kBadArgument) << Told(refused);
    EXPECT_EQ(refused.out, "") << Told(refused);
    EXPECT_NE(refused.err.find("disks --virtual"), std::string::npos) << Told(refused);
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << Told(refused);
}

}  // namespace
