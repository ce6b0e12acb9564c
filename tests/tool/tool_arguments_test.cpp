// tolvawrite.exe's command line: every bad argument or file is refused before the DLL
// is called, with one line and exit code 2.
#include <gtest/gtest.h>

#include "tool_fixture.h"

namespace {

TEST(ToolArguments, EveryBadArgumentIsOneLineAndExitCodeTwo)
{
    JobFiles f;
    const std::string empty = f.dir + "empty.bin";
    WriteFileBytes(empty, {});
    const std::string boot = f.boot, writer = f.writer, img = f.image1, img2 = f.image2;
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "no job given"},
        {{"frobnicate"}, "unknown command frobnicate"},
        {{"write", "--bogus"}, "unknown option --bogus"},
        {{"--erase", "write"}, "--erase belongs to a job"},
        {{"write", "--boot", boot, "verify", "--erase"}, "--erase does not apply to verify"},
        {{"write", "--boot"}, "--boot needs a value"},
        {{"write", "--image1", "--erase"}, "--image1 needs a value"},
        {{"write", "--storage-type", "3"}, "--storage-type 3 is out of range 0 to 2"},
        {{"write", "--ubp-address", "0x100000000"}, "--ubp-address takes a number"},
        {{"write", "--base-sector", "-1"}, "--base-sector takes a number"},
        {{"write", "--image1-sectors", "12abc"}, "--image1-sectors takes a number"},
        {{"write", "--image1-sectors", "0"}, "--image1-sectors 0 is out of range 1 to 8388607"},
        {{"--progress", "fancy", "write"}, "--progress takes auto, in-place or lines"},
        {{"--unplugged", "write"}, "--unplugged is a dry run: it needs --virtual DIR"},
        {{"--command-log", "log.txt", "write"}, "--command-log records the virtual device: it needs --virtual DIR"},
        {{"write", "--command-log"}, "--command-log needs a value"},
        {{"disks", "write"}, "disks lists the disks and runs no job: give it alone"},
        {{"--usb-property", "--virtual", f.dir, "write"}, "--usb-property is for a real device: not with --virtual"},
        {{"--virtual", f.dir, "--all", "--command-log", "log.txt", "write"},
         "--command-log records one device: it does not go with --all or --loop"},
        {{"write", "--writer", writer, "--image1", img}, "write needs --boot FILE"},
        {{"write", "--boot", f.dir + "missing.bin", "--writer", writer, "--image1", img}, "--boot: no such file"},
        {{"write", "--boot", "plain.bin", "--writer", writer, "--image1", img}, "UsbUbp\\plain.bin"},
        {{"write", "--boot", boot, "--writer", writer, "--image1", empty}, "is empty"},
        {{"write", "--boot", boot, "--writer", f.dir, "--image1", img}, "is a folder"},
        {{"write", "--boot", boot, "--writer", writer, "--image1", img, "--image1-sectors", "79"},
         "--image1-sectors 79 is less than the 80 sectors"},
        {{"write", "--boot", boot, "--writer", writer, "--image1", img, "--image2-sectors", "4"},
         "--image2-sectors needs --image2"},
        {{"verify", "--image1", img}, "verify uses the device that a write or load-upload earlier"},
        {{"write", "--boot", boot, "--writer", writer, "--image1", img, "upload", "--image1", img, "--image1-out", img},
         "would overwrite a file of this job"},
        {{"write", "--boot", boot, "--writer", writer, "--image1", img, "upload", "--image1-out", f.out1},
         "upload needs --image1 FILE"},
        {{"write", "--boot", boot, "--writer", writer, "--image1", img, "upload", "--image1", img, "--image1-out",
          f.dir + "nofolder\\x.img"},
         "no folder"},
        {{"load-upload", "--boot", boot, "--writer", writer, "--image1-out", f.out1}, "needs the length of image 1"},
        {{"disk", "--image1", img}, "disk needs --disk NAME"},
        {{"disk", "--disk", "d", "--image1", img, "--image2", img2, "--image2-offset", "40000"},
         "--image2-offset 40000 is not a multiple of 512"},
        {{"disk", "--disk", "d", "--image1", img, "--image2", img2, "--image2-offset", "4096"},
         "--image2-offset 4096 lies inside image 1"},
        {{"disk", "--disk", "d", "--image1", img, "--image2", img2, "--image2-length", "512"},
         "--image2-length 512 is less than image 2's"},
        {{"disk", "--disk", "d", "--image1", img, "--image2", img2, "--image2-offset", "0xFFFFF000", "--image3", img},
         "beyond 4 GiB"},
        {{"--virtual", img, "write", "--boot", boot, "--writer", writer, "--image1", img}, "is a file, not a folder"},
        // An option of one value given twice: which was meant is not the tool's to guess.
        {{"--json", "x.json", "--json", "y.json", "write"}, "--json is given twice: it takes one value"},
        {{"--drive", "E:", "--drive", "F:", "write"}, "--drive is given twice"},
        {{"write", "--boot", boot, "--image1", img, "--image1", img2}, "--image1 is given twice"},
        {{"--station", "A", "--station", "B", "write"}, "--station is given twice"},
        {{"--station", "line\n4", "write"}, "--station takes a printable text of up to 100 characters"},
        {{"--run-id", "x", "write"}, "--run-id and --arrival are for the workers of --all"},
        {{"--timeout", "0", "write"}, "--timeout 0 is out of range"},
        {{"--modal", "--timeout", "5", "write"}, "--timeout stops a job from the tool"},
        {{"--jobs", "25", "--all", "write"}, "--jobs 25 is out of range 1 to 24"},
        {{"--log-dir", img, "write", "--boot", boot, "--writer", writer, "--image1", img}, "--log-dir: "},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args);
        SCOPED_TRACE(Describe(run));
        EXPECT_EQ(run.exitCode, kBadArgument);
        EXPECT_EQ(run.err.rfind("tolvawrite: ", 0), 0u);
        EXPECT_EQ(SplitLines(run.err, false).size(), 1u) << "one line";
        EXPECT_NE(run.err.find(c.message), std::string::npos) << "expected: " << c.message;
        EXPECT_EQ(run.out, "") << "nothing may run after a bad argument";
    }
}

TEST(ToolArguments, HelpNamesEveryCommandAndExitsZero)
{
    const ToolRun run = RunTool({"--help"});
    EXPECT_EQ(run.exitCode, 0u);
    for (const char* word : {"write", "verify", "upload", "load-upload", "disk", "devices", "--modal", "--virtual",
                             "--drive", "--all", "--loop", "--count", "--json", "--wait", "--version", "devices.txt",
                             "arrivals.txt", "--command-log", "--usb-property", "disks", "disks.txt", "fixed:N"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
}

}  // namespace
