// Two tolvawrite processes at once, and files that another process holds: a run never
// drives a device that another run drives, named or found; two runs read the same
// inputs; and a run whose work or records are missing never exits 0.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "framework/handle.h"
#include "tool_fixture.h"
#include "tool_records.h"

namespace {

using nlohmann::json;

// 500 kB/s: a 1 MiB image keeps its device busy for about two seconds.
constexpr char kSlowBus[] = "latency 0 500000";

// Tests a lock by opening its file with no sharing, which fails with a sharing violation while
// another handle is open. OPEN_ALWAYS creates a file that is not there yet, and that counts as not
// held, as does any other error. The handle is closed again on return, so the test does not keep
// the lock itself.
bool LockHeld(const std::string& lockFile)
{
    HANDLE h = CreateFileA(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        const CHandle opened(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Waits until the process beside the test holds the lock of its device.
bool WaitForLock(const std::string& lockFile)
{
    // 400 looks 25 ms apart give the other process about ten seconds to start and take its lock.
    for (int i = 0; i < 400; ++i) {
        if (LockHeld(lockFile))
            return true;
        Sleep(25);
    }
    return false;
}

// The area may be longer than the image, so only its beginning is compared. The size check has to
// come first, as std::equal would read past the end of a shorter area.
bool AreaHolds(const std::string& areaFile, const std::vector<uint8_t>& image)
{
    const std::vector<uint8_t> area = ReadFileBytes(areaFile);
    return area.size() >= image.size() && std::equal(image.begin(), image.end(), area.begin());
}

// JobFiles with a 1 MiB image beside them, big enough to keep a slowed device busy while other
// runs start. The members are initialized in the order they are declared: path needs f.dir, so f
// must stay first, and the constructor then writes the finished bytes to path.
struct BigImage {
    JobFiles f;
    std::string path = f.dir + "big.img";
    std::vector<uint8_t> bytes = PatternBytes(1024 * 1024, 9);
    BigImage() { WriteFileBytes(path, bytes); }
    std::vector<std::string> Write() const
    {
        return {"write", "--boot", f.boot, "--writer", f.writer, "--image1", path};
    }
};

TEST(ToolSharing, ARunWithoutDriveTakesAFreeDeviceAndBothRunsReadTheSameFiles)
{
    BigImage big;
    const std::string station = Station(big.f, "station", std::string("E ") + kSlowBus + "\nF " + kSlowBus + "\n");
    const std::string record = big.f.dir + "record.json";
    auto first = StartTool(Concat({"--virtual", station, "--drive", "E:", "--progress", "lines"}, big.Write()));
    // Without this wait the second run could reach E: before the first one and drive it itself.
    ASSERT_TRUE(WaitForLock(station + "\\E.lock"));
    // The same boot loader, writer and image, open in the first run meanwhile.
    const ToolRun devices = RunTool({"--virtual", station, "devices"});
    // Names no drive, so it has to pass over E: and settle on F: while the first run is still
    // writing.
    const ToolRun second =
        RunTool(Concat({"--virtual", station, "--json", record, "--progress", "lines"}, big.Write()));
    const ToolRun one = first.get();
    SCOPED_TRACE("first run: " + Describe(one));
    SCOPED_TRACE("second run: " + Describe(second));
    EXPECT_EQ(one.exitCode, 0u);
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_TRUE(Contains(devices.out, "E:  Tolva Virtual Device  (busy: driven by another tolvawrite)")) << devices.out;
    EXPECT_TRUE(Contains(second.out, "  passed over E: busy (driven by another tolvawrite)"));
    EXPECT_TRUE(AreaHolds(station + "\\E\\area1.bin", big.bytes));
    EXPECT_TRUE(AreaHolds(station + "\\F\\area1.bin", big.bytes));
    const std::vector<json> lines = Records(record);
    // A device passed over gets a record as well, ahead of the job on the device that was taken.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["drive"], "E:");
    EXPECT_EQ(lines[0]["outcome"], "busy");
    EXPECT_EQ(lines[1]["drive"], "F:");
    EXPECT_EQ(lines[1]["outcome"], "succeeded");
}

// Two holders keep a device busy on a station each while four further runs meet them. A run that
// passes over devices but finds a free one exits 0; the three that find none exit with an error.
TEST(ToolSharing, BusyDevicesArePassedOverSaidAndRecordedAndNoneFreeIsNoPass)
{
    BigImage big;
    // The speeds set how long the holders last: 1 MiB takes about 5 seconds at 200000 bytes a
    // second and about 10 at 100000. The longer one has to outlast the three runs on its station,
    // one of which waits 2 seconds by itself.
    const std::string station = Station(big.f, "station", "E latency 0 200000\nF\nH refuse-probe\n");
    const std::string alone = Station(big.f, "alone", "E latency 0 100000\n");
    const std::string record = big.f.dir + "record.json";
    auto holder = StartTool(Concat({"--virtual", station, "--drive", "E:"}, big.Write()));
    auto aloneHolder = StartTool(Concat({"--virtual", alone, "--drive", "E:"}, big.Write()));
    ASSERT_TRUE(WaitForLock(station + "\\E.lock"));
    ASSERT_TRUE(WaitForLock(alone + "\\E.lock"));
    // These four runs follow one another and must all finish before holder.get() and
    // aloneHolder.get(), which wait for the devices to become free.
    const ToolRun all = RunTool(Concat({"--virtual", station, "--json", record, "--all"}, big.f.Write()));
    const ToolRun none = RunTool(Concat({"--virtual", alone, "--all"}, big.f.Write()));
    const ToolRun named = RunTool(Concat({"--virtual", alone, "--drive", "E:"}, big.f.Write()));
    const ToolRun found = RunTool(Concat({"--virtual", alone, "--wait", "2"}, big.f.Write()));
    EXPECT_EQ(holder.get().exitCode, 0u);
    EXPECT_EQ(aloneHolder.get().exitCode, 0u);
    {
        SCOPED_TRACE(Describe(all));
        EXPECT_EQ(all.exitCode, 0u);
        EXPECT_TRUE(Contains(all.out, "running on 1 device: F: (passed over: E: busy, H: no answer to the probe)"));
        std::vector<std::string> seen;
        for (const json& j : Records(record))
            seen.push_back(j["drive"].get<std::string>() + " " + j["outcome"].get<std::string>());
        // Sorted so that the check does not depend on the order in which the three devices were
        // recorded.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"E: busy", "F: succeeded", "H: refused"}));
    }
    // The rows refer to the runs above instead of copying them, so those must outlive the table.
    const struct {
        const ToolRun& run;
        DWORD exitCode;
        const char* text;
    } refused[] = {
        {none, 1, "0 devices: 0 passed, 0 failed"},
        {named, kBadArgument, "the device on E: is being driven by another tolvawrite"},
        {found, 1, "no free Tolva device appeared in 2 s (busy: E:)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(Describe(c.run));
        EXPECT_EQ(c.run.exitCode, c.exitCode);
        // Both streams are searched together, as the table does not say which of them carries a
        // message.
        EXPECT_TRUE(Contains(c.run.out + c.run.err, c.text)) << c.text;
    }
    // The holder writes the big image and the three refused runs would have written image1, so
    // finding image1 in the area would mean that one of them had driven the device.
    EXPECT_FALSE(AreaHolds(alone + "\\E\\area1.bin", big.f.image1Bytes)) << "the busy device was driven";
}

TEST(ToolSharing, AnInputHeldByAnotherProcessFailsEveryDeviceAndTheRun)
{
    JobFiles f;
    const std::string station = Station(f, "station", "E\nF\n");
    // Share mode 0 keeps every other process from opening the image. The handle stays open until
    // the run has ended, so both devices meet the same failure.
    CHandle held(CreateFileA(f.image1.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(held.Get(), INVALID_HANDLE_VALUE);
    const ToolRun run = RunTool(Concat({"--virtual", station, "--all"}, f.Write()));
    held.Reset();
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(Contains(run.out, "2 devices: 0 passed, 2 failed (E:, F:)"));
    EXPECT_TRUE(Contains(run.out, "Windows error 32")) << "the sharing violation, by its code";
}

// The slow bus gives the test its time: reading 1 MiB back for the verify takes about two seconds,
// in which the record file can be seized between the two jobs' records.
TEST(ToolSharing, ARecordThatCannotBeWrittenMidRunFailsTheRunAfterItsJob)
{
    BigImage big;
    const std::string station = Station(big.f, "station", std::string("E ") + kSlowBus + "\n");
    const std::string record = big.f.dir + "record.json";
    auto run = StartTool(Concat({"--virtual", station, "--json", record},
                                Concat(big.Write(), {"verify", "--image1", big.path})));
    // Once the write's record is in, another process holds the file: the verify's record
    // cannot be appended.
    CHandle held;
    // Looks every 10 ms, up to 800 times, for the write's record and then opens the file without
    // sharing, which ends the loop. Taking the file earlier would block the first record instead
    // of the second.
    for (int i = 0; i < 800 && !held; ++i) {
        if (!ReadFileBytes(record).empty())
            held.Reset(CreateFileA(record.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        else
            Sleep(10);
    }
    // The file stays held until the process has ended, so the verify's record finds no moment to
    // get in.
    const ToolRun done = run.get();
    ASSERT_NE(held.Get(), INVALID_HANDLE_VALUE);
    // Released before Records reads the file below, since this handle shares it with nobody, not
    // even with the test's own second open.
    held.Reset();
    SCOPED_TRACE(Describe(done));
    EXPECT_EQ(done.exitCode, 1u);
    EXPECT_TRUE(Contains(done.out, "  2 verify       succeeded")) << "the job itself passed";
    EXPECT_TRUE(Contains(done.out, "the record is missing, the run fails"));
    EXPECT_EQ(Records(record).size(), 1u);
}

}  // namespace
