// GetJobReport after removable-disk jobs: the outcome, the failing image and the code of
// its failing call, the bytes verified per image and where a read-back first differed,
// complete by the time the host handles the job's last message.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "TolvaWriter.h"
#include "disk_host.h"
#include "reporting_host.h"
#include "harness/temp_dir.h"

namespace {

constexpr int kImage2Offset = 1048576;  // sector 2048
// The area reserved for the second image is larger than its file. The reported total is the file's
// 12288 bytes, not these 65536.
constexpr int kImage2Length = 65536;
// In blocks of 4096 bytes (8 sectors), the first image fills two blocks, sectors 0 to 15, and the
// second three, sectors 2048 to 2071.
constexpr DWORD kImage1Bytes = 8192;
constexpr DWORD kImage2Bytes = 12288;

// Steps count from 0 and files from 1, so a failure in the second image is step 1 and file 2.
struct Expected {
    int result;
    int failedStep;
    int failedFile;  // 1 or 2: that image's path; 0: none
    DWORD errorCode;
    DWORD bytesDone[2];
    DWORD bytesTotal[2];
    DWORD firstDifference;
    const char* finalText;
};

// Takes the paths as an array of exactly two, so that failedFile - 1 is a valid index for both
// images; 0 stands for an empty path in the report.
void ExpectReport(const Expected& e, const TOLVA_JOB_REPORT& r, const std::string (&images)[2])
{
    SCOPED_TRACE(Describe(r));
    EXPECT_EQ(sizeof(TOLVA_JOB_REPORT), r.cbSize);
    EXPECT_EQ(TOLVA_JOB_DISK, r.jobKind);
    EXPECT_EQ(e.result, r.result);
    EXPECT_EQ(0, r.cancelled);
    EXPECT_EQ(e.failedStep, r.failedStep);
    EXPECT_STREQ(e.failedFile ? images[e.failedFile - 1].c_str() : "", r.failedFile);
    EXPECT_EQ(e.errorCode, r.errorCode);
    EXPECT_EQ(0, r.scsiStatus);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(e.bytesDone[i], r.bytesDone[i]) << "image " << i;
        EXPECT_EQ(e.bytesTotal[i], r.bytesTotal[i]) << "image " << i;
    }
    // A disk job has two images, so the third entry, which device jobs use, stays zero.
    EXPECT_EQ(0u, r.bytesDone[2]);
    EXPECT_EQ(e.firstDifference, r.firstDifference);
    EXPECT_STREQ(e.finalText, r.finalText);
}

// The sector counts from the start of the disk, not of an image: sector 3 of the second image is
// 2048 + 3.
UsbDiskFaults CorruptAt(DWORD sector)
{
    UsbDiskFaults f;
    f.corruptReadSector = sector;
    return f;
}
UsbDiskFaults FailWriteAt(DWORD sector)
{
    UsbDiskFaults f;
    f.failWriteSector = sector;
    return f;
}

TEST(DiskReport, TellsWhatEachJobDidBeforeItsLastMessageIsHandled)
{
    struct Case {
        const char* what;
        UsbDiskFaults faults;
        bool image2Missing;
        DWORD sectors;  // the disk's size
        Expected expected;
    };
    UsbDiskFaults none;
    UsbDiskFaults neverOpens;
    // Enough failures to outlast the job's attempts to open the disk.
    neverOpens.initFailures = 1000;
    // Bytes count as done per verified block, while firstDifference is exact and relative to the
    // image. Sector 17 of the second image is at 17 * 512 = 8704, in the block from 8192 on, so
    // 8192 bytes are done. Sector 3 is at 1536, in the first block, so none are. Sector 9 lies in
    // the first image's second block, which leaves 4096. A total stays 0 for an image the job did
    // not get to open. A disk of 2048 sectors ends at sector 2047, just before the second image's
    // place, and the job fails before either image.
    const Case cases[] = {
        {"success", none, false, 4096,
         {0, TOLVA_NO_STEP, 0, 0, {kImage1Bytes, kImage2Bytes}, {kImage1Bytes, kImage2Bytes}, TOLVA_NO_OFFSET,
          "Write success."}},
        {"second image missing", none, true, 4096,
         {1, 1, 2, ERROR_FILE_NOT_FOUND, {kImage1Bytes, 0}, {kImage1Bytes, 0}, TOLVA_NO_OFFSET, "Write fail."}},
        {"second image reads back wrong in its first block", CorruptAt(2048 + 3), false, 4096,
         {1, 1, 2, 0, {kImage1Bytes, 0}, {kImage1Bytes, kImage2Bytes}, 3 * 512, "Write fail."}},
        {"second image reads back wrong in its last block", CorruptAt(2048 + 17), false, 4096,
         {1, 1, 2, 0, {kImage1Bytes, 8192}, {kImage1Bytes, kImage2Bytes}, 17 * 512, "Write fail."}},
        {"first image's last block fails to write", FailWriteAt(9), false, 4096,
         {1, 0, 1, 0, {4096, 0}, {kImage1Bytes, 0}, TOLVA_NO_OFFSET, "Write fail."}},
        {"disk never opens", neverOpens, false, 4096,
         {1, TOLVA_NO_STEP, 0, 0, {0, 0}, {0, 0}, TOLVA_NO_OFFSET, "Write fail."}},
        {"disk too small", none, false, 2048,
         {1, TOLVA_NO_STEP, 0, 0, {0, 0}, {0, 0}, TOLVA_NO_OFFSET, "Write fail."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskHost host;
        // Declared after the host and so destroyed before it, since it holds a function of the
        // host's DLL.
        ReportingHost reporter(host.dll().GetJobReport);
        host.MakeDisk(c.sectors);
        host.disk().SetFaults(c.faults);
        DiskCall call = host.Call(0);
        // The job posts to the reporter's window, which reads the report while it handles the last
        // message.
        call.notify = reporter.hwnd();
        const std::string one = host.AddFile("one.img", PatternBytes(kImage1Bytes, 1));
        // The missing file's path is still passed on, because the report has to name it.
        const std::string two = c.image2Missing ? host.PathOf("missing.img")
                                                : host.AddFile("two.img", PatternBytes(kImage2Bytes, 2));
        const std::string images[2] = {one, two};
        // The call holds bare pointers into these strings, so they must outlive its use.
        call.image1 = one.c_str();
        call.image2 = two.c_str();
        call.image2Offset = kImage2Offset;
        call.image2Length = kImage2Length;
        // A modeless call returns 1 in every case here, success included; the outcome is known
        // only from the report.
        ASSERT_EQ(1, host.Run(call));
        ASSERT_TRUE(reporter.WaitForLast());
        ASSERT_EQ(0, reporter.resultThen) << "the report was there when the last message arrived";
        ExpectReport(c.expected, reporter.reportThen, images);
        EXPECT_STREQ(reporter.lastText.c_str(), reporter.reportThen.finalText);
        TOLVA_JOB_REPORT later = {};
        later.cbSize = sizeof(later);
        ASSERT_EQ(0, host.dll().GetJobReport(&later));
        // Compares every byte, also those behind the text's terminator, which is why `later`
        // starts zeroed.
        EXPECT_EQ(0, std::memcmp(&later, &reporter.reportThen, sizeof(later))) << "the same report afterwards";
    }
}

// A modal job reports as well; its call returns after the report is complete.
TEST(DiskReport, AModalJobsReportIsCompleteWhenItsCallReturns)
{
    for (bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt ? "read-back differs" : "success");
        DiskHost host;
        // A modal job can show boxes, and one left open would keep the call from returning.
        host.watcher().AnswerAllBoxes(IDOK);
        host.MakeDisk(4096);
        if (corrupt)
            host.disk().SetFaults(CorruptAt(1));
        DiskCall call = host.Call(1);
        const std::string one = host.AddFile("one.img", PatternBytes(kImage1Bytes, 1));
        call.image1 = one.c_str();
        // Unlike the modeless call, the modal one returns the outcome itself: 0 for success, 1 for
        // failure.
        EXPECT_EQ(corrupt ? 1 : 0, host.Run(call));
        TOLVA_JOB_REPORT report = {};
        report.cbSize = sizeof(report);
        ASSERT_EQ(0, host.dll().GetJobReport(&report));
        SCOPED_TRACE(Describe(report));
        EXPECT_EQ(corrupt ? 1 : 0, report.result);
        EXPECT_EQ(corrupt ? 0 : TOLVA_NO_STEP, report.failedStep);
        EXPECT_STREQ(corrupt ? one.c_str() : "", report.failedFile);
        // Sector 1 starts at byte 512 and belongs to the first block, so the difference is at 512
        // while no byte counts as done.
        EXPECT_EQ(corrupt ? 512u : TOLVA_NO_OFFSET, report.firstDifference);
        EXPECT_EQ(corrupt ? 0u : kImage1Bytes, report.bytesDone[0]);
        EXPECT_STREQ(corrupt ? "Write fail." : "Write success.", report.finalText);
    }
}

// Without USBDisk.dll no worker starts: the report keeps the loader's error code.
TEST(DiskReport, AMissingDiskLibraryIsReportedWithTheLoadersErrorCode)
{
    for (int modal : {0, 1}) {
        SCOPED_TRACE(modal ? "modal" : "modeless");
        // `false` sets the host up without USBDisk.dll.
        DiskHost host(false);
        host.watcher().AnswerAllBoxes(IDOK);
        host.MakeDisk(4096);
        DiskCall call = host.Call(modal);
        const std::string one = host.AddFile("one.img", PatternBytes(kImage1Bytes, 1));
        call.image1 = one.c_str();
        EXPECT_EQ(1, host.Run(call));
        TOLVA_JOB_REPORT report = {};
        report.cbSize = sizeof(report);
        // Read at once in both modes: with no worker running, the report is final when the call
        // returns, even a modeless one.
        ASSERT_EQ(0, host.dll().GetJobReport(&report));
        SCOPED_TRACE(Describe(report));
        EXPECT_EQ(TOLVA_JOB_DISK, report.jobKind);
        EXPECT_EQ(1, report.result);
        EXPECT_EQ(TOLVA_NO_STEP, report.failedStep);
        EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), report.errorCode);
        // The final text is the setup's own failure, not the loader's message that comes before
        // it; the loader's part survives in errorCode.
        EXPECT_STREQ("USB initialize fail!!!", report.finalText);
    }
}

}  // namespace
