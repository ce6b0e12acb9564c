// The tool's pieces that a run's output cannot show one by one: the lines a worker
// prints for its parent, a worker's command line, and the lines of a virtual station's
// device lists.
#include <gtest/gtest.h>

#include "arrival_watch.h"
#include "device_fleet.h"
#include "harness/temp_dir.h"
#include "worker_args.h"
#include "worker_protocol.h"

namespace {

// Each event is built by the sender's function and read back by ParseWorkerLine. Tabs separate the
// fields and a newline ends the line, so both have to be turned into spaces inside free text, or
// the fields behind them would shift.
TEST(WorkerLines, EventsComeBackAsTheyWereSentEvenWithTabsInTheTexts)
{
    const WorkerEvent progress = ParseWorkerLine(ProgressReport("write", "system1.img", 42, 1234, 99999));
    EXPECT_EQ(progress.kind, WorkerEvent::Kind::Progress);
    EXPECT_EQ(progress.job, "write");
    EXPECT_EQ(progress.file, "system1.img");
    EXPECT_EQ(progress.percent, 42);
    EXPECT_EQ(progress.planDone, 1234u);
    EXPECT_EQ(progress.planTotal, 99999u);
    const WorkerEvent wait = ParseWorkerLine(WaitReport(17));
    EXPECT_EQ(wait.kind, WorkerEvent::Kind::Wait);
    EXPECT_EQ(wait.seconds, 17);
    const WorkerEvent end =
        ParseWorkerLine(JobReportLine("verify", "failed", 8192, 1.5, "Verify fail.\tsystem2.img\ndiffers"));
    EXPECT_EQ(end.kind, WorkerEvent::Kind::JobEnd);
    EXPECT_EQ(end.outcome, "failed");
    EXPECT_EQ(end.bytes, 8192u);
    EXPECT_DOUBLE_EQ(end.jobSeconds, 1.5);
    EXPECT_EQ(end.text, "Verify fail. system2.img differs");
    const WorkerEvent device = ParseWorkerLine(DeviceReportLine(1, "--json: cannot open x\t(error 5)"));
    EXPECT_EQ(device.kind, WorkerEvent::Kind::DeviceEnd);
    EXPECT_EQ(device.exitCode, 1);
    EXPECT_EQ(device.text, "--json: cannot open x (error 5)");
}

// A line with a missing, unreadable or out-of-range field comes back whole as Text, so what a
// worker prints is still there to show when it does not parse as an event.
TEST(WorkerLines, WhatIsNoWellFormedEventIsPlainText)
{
    // Out of range are the percentage 101, the count -1 and the exit code 256, which no longer
    // fits in a byte. "soon" and "many" are no numbers, and the short lines lack fields.
    for (const char* line : {"  Write success.", "@progress\twrite\tx\t101\t0\t0", "@progress\twrite\tx\t5\t-1\t0",
                             "@wait", "@wait\tsoon", "@job\twrite\tfailed\tmany\t1\twhy", "@job\twrite",
                             "@device\t256\twhy", "@device\t1"}) {
        const WorkerEvent e = ParseWorkerLine(line);
        EXPECT_EQ(e.kind, WorkerEvent::Kind::Text) << line;
        EXPECT_EQ(e.text, line);
    }
}

TEST(FleetLines, OptionsAndTheirFaults)
{
    // One row per station line. Options left out keep the defaults away 1 and stays 2, and "g:"
    // reads as the letter G. The zeros in the rows with ok false are fillers that are not
    // compared.
    const struct {
        const char* line;
        bool ok;
        char letter;
        int failCommand;
        bool refuseProbe;
        int away, stays;
        const char* error;
    } cases[] = {
        {"E", true, 'E', 0, false, 1, 2, ""},
        {"g: fail-command 30 away 3 stays 4", true, 'G', 30, false, 3, 4, ""},
        {"Z refuse-probe latency 50 2000000", true, 'Z', 0, true, 1, 2, ""},
        {"F pulled-at 12", true, 'F', 0, false, 1, 2, ""},
        {"F pulled-at 0", false, 0, 0, false, 0, 0, "cannot read the option pulled-at"},
        {"B", false, 0, 0, false, 0, 0, "not a drive letter C to Z"},
        {"EF", false, 0, 0, false, 0, 0, "not a drive letter C to Z"},
        {"E fail-command", false, 0, 0, false, 0, 0, "cannot read the option fail-command"},
        {"E fail-command 0", false, 0, 0, false, 0, 0, "cannot read the option fail-command"},
        {"E stays 0", false, 0, 0, false, 0, 0, "cannot read the option stays"},
        {"E away 1.5", false, 0, 0, false, 0, 0, "cannot read the option away"},
        {"E latency 5", false, 0, 0, false, 0, 0, "cannot read the option latency"},
        {"E wobble", false, 0, 0, false, 0, 0, "cannot read the option wobble"},
    };
    for (const auto& c : cases) {
        FleetDevice d;
        std::string error;
        EXPECT_EQ(ParseFleetLine(c.line, d, error), c.ok) << c.line;
        // An empty text is found at position 0 of any string, so this check bites only on the rows
        // that name an error.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
        if (!c.ok)
            continue;
        EXPECT_EQ(d.letter, c.letter) << c.line;
        EXPECT_EQ(d.failCommand, c.failCommand) << c.line;
        EXPECT_EQ(d.refuseProbe, c.refuseProbe) << c.line;
        EXPECT_EQ(d.away, c.away) << c.line;
        EXPECT_EQ(d.stays, c.stays) << c.line;
    }
}

// A loop probes only drives that may hold a new device: the probe reaches every drive,
// the devices that other runs write included.
TEST(ArrivalWatch, OnlyNewVolumesAreWorthAProbe)
{
    // One watch is carried through all the steps, so their order matters: an answer depends on
    // what was probed and on which letters were present before.
    ArrivalWatch watch;
    EXPECT_EQ(watch.Candidates("CEF", "F"), "CE") << "F: is known (being written)";
    // C and E were probed and only E held a device. The next answer therefore drops C but keeps E,
    // and F, which has not been probed yet.
    watch.Probed("CE", "E");
    EXPECT_EQ(watch.Candidates("CEF", ""), "EF") << "C: held no device a moment ago";
    // C is absent from this look, which clears what the watch knew of it, so the next look offers
    // C again.
    EXPECT_EQ(watch.Candidates("EF", ""), "EF");
    EXPECT_EQ(watch.Candidates("CEF", ""), "CEF") << "a volume that went and came back is new";
    EXPECT_EQ(LettersAmong("EFG", "GE"), "EG");
}

TEST(WorkerArgs, TheParentKeepsItsOwnOptionsAndEachWorkerWritesUploadsOfItsOwn)
{
    const std::vector<std::string> args = {"--virtual", "station", "--loop", "--all", "--count", "4", "--jobs", "2",
                                           "--progress", "in-place", "--json", "line.json", "write", "--image1",
                                           "system1.img", "upload", "--image1", "system1.img", "--image1-out",
                                           "out\\up1.img", "--image2-out", "v1.2\\up"};
    // The worker's own options come first, then the extra ones, then what is left of the parent's.
    // For G: the output up1.img becomes up1-G.img, because workers sharing one output name would
    // overwrite each other's upload.
    const std::vector<std::string> expected = {
        "--worker", "--progress", "lines", "--drive", "G:", "--run-id", "RUN-1", "--arrival", "3",
        "--virtual", "station", "--json", "line.json", "write", "--image1", "system1.img", "upload", "--image1",
        "system1.img", "--image1-out", "out\\up1-G.img", "--image2-out", "v1.2\\up-G"};
    EXPECT_EQ(WorkerArgs(args, 'G', "RUN-1", {"--arrival", "3"}), expected)
        << "the inputs as they stand; a dot in a folder is not the name's";
}

}  // namespace
