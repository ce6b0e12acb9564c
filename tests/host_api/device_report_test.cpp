// GetJobReport after device jobs: the failing step and its file, the code of the failing
// call, a failing command's SCSI status and sense data, the bytes done per step and a
// verification's first difference, complete when the host handles the last message.
#include <cstring>
#include <thread>

#include "TolvaWriter.h"
#include "device_host.h"
#include "reporting_host.h"

namespace {

constexpr DWORD kImage1Bytes = 12388;
constexpr DWORD kImage2Bytes = 3000;
constexpr char kSys1Waiting[] = "Wait USB device to download sys1.img ...";
// From the first image's waiting text on: set-address and area selection, the check,
// then per block a set-address and two block commands; the 8th is block 1's first.
constexpr int kBlock1Command = 8;

enum class Fault { None, MissingImage1, RequestFails, CheckCondition, Cancel, DifferAt, MissingComparison };

struct Case {
    const char* what;
    int mode;
    Fault fault;
    DWORD at;  // DifferAt: the comparison file's byte that differs
    int failedStep;
    bool failedFileIsImage1;
    DWORD errorCode;
    BYTE scsi[4];  // status, sense key, asc, ascq
    DWORD done[4];
    DWORD total[4];
    DWORD firstDifference;
    int cancelled;
    const char* finalText;
};

constexpr DWORD kBoot = 10000;    // the fixture's boot loader and writer file
constexpr DWORD kWriter = 6000;

class DeviceReportTest : public DeviceHostTest {
protected:
    DeviceReportTest() { WatchReporter(); }
    // The post log follows the reporter's window, where these jobs post.
    void WatchReporter()
    {
        posts.reset();  // one post log at a time
        posts = std::make_unique<PostLog>(dll->module(), reporter.hwnd());
    }
    JobArgs Images(int mode)
    {
        JobArgs a;
        a.mode = mode;
        a.sysImage1 = Path("sys1.img");
        a.sysImage1Sectors = 25;
        a.sysImage2 = Path("sys2.img");
        a.sysImage2Sectors = 6;
        a.notify = reporter.hwnd();
        return a;
    }
    // Runs the job and returns the report the host read as the last message arrived.
    TOLVA_JOB_REPORT Run(const JobArgs& args)
    {
        Write(args);
        EXPECT_TRUE(reporter.WaitForLast()) << Join(Statuses());
        if (canceller.joinable())
            canceller.join();
        dll->CancelDownload();
        EXPECT_EQ(0, reporter.resultThen) << "the report was there when the last message arrived";
        EXPECT_STREQ(reporter.lastText.c_str(), reporter.reportThen.finalText);
        return reporter.reportThen;
    }
    void Arm(const Case& c)
    {
        atPost = {};
        armedAtPost = false;
        if (c.fault == Fault::None || c.fault == Fault::MissingImage1 || c.fault == Fault::DifferAt ||
            c.fault == Fault::MissingComparison) {
            // On the worker's thread, right after the post of the job's last message and
            // before the worker goes on: the report is already there.
            posts->OnFirst(
                [final = c.finalText](const PostCall& call) { return call.text == final && call.lParam < 0; },
                [this](const PostCall&) {
                    atPost.cbSize = sizeof(atPost);
                    dll->GetJobReport(&atPost);
                });
            armedAtPost = true;
            return;
        }
        posts->OnFirst([](const PostCall& call) { return call.text == kSys1Waiting; },
                       [this, fault = c.fault](const PostCall&) {
                           if (fault == Fault::RequestFails)
                               device.FailNthCommand(kBlock1Command);
                           if (fault == Fault::CheckCondition)
                               device.CheckConditionNthCommand(kBlock1Command, 3, 0x0C, 0x00);
                           if (fault == Fault::Cancel) {
                               canceller = std::thread([this] { dll->CancelDownload(); });
                               Sleep(300);  // the request lands before the first block
                           }
                       });
    }
    ReportingHost reporter{dll->GetJobReport};
    TOLVA_JOB_REPORT atPost = {};  // read as the last message was posted, when armed for it
    bool armedAtPost = false;
    std::thread canceller;
};

TEST_F(DeviceReportTest, TellsWhichStepFailedHowAndHowFarEachStepGot)
{
    const Case cases[] = {
        {"write succeeds", MODE_WRITE, Fault::None, 0, TOLVA_NO_STEP, false, 0, {0, 0, 0, 0},
         {kBoot, kWriter, kImage1Bytes, kImage2Bytes}, {kBoot, kWriter, kImage1Bytes, kImage2Bytes},
         TOLVA_NO_OFFSET, 0, "Write success."},
        {"first image missing", MODE_WRITE, Fault::MissingImage1, 0, 2, true, ERROR_FILE_NOT_FOUND, {0, 0, 0, 0},
         {kBoot, kWriter, 0, 0}, {kBoot, kWriter, 0, 0}, TOLVA_NO_OFFSET, 0, "Write fail."},
        {"a block request fails", MODE_WRITE, Fault::RequestFails, 0, 2, true, ERROR_IO_DEVICE, {0, 0, 0, 0},
         {kBoot, kWriter, 4096, 0}, {kBoot, kWriter, kImage1Bytes, 0}, TOLVA_NO_OFFSET, 0, "Write fail."},
        {"a block answers CHECK CONDITION", MODE_WRITE, Fault::CheckCondition, 0, 2, true, 0, {2, 3, 0x0C, 0x00},
         {kBoot, kWriter, 4096, 0}, {kBoot, kWriter, kImage1Bytes, 0}, TOLVA_NO_OFFSET, 0, "Write fail."},
        {"cancelled in the first image", MODE_WRITE, Fault::Cancel, 0, TOLVA_NO_STEP, false, 0, {0, 0, 0, 0},
         {kBoot, kWriter, 0, 0}, {kBoot, kWriter, kImage1Bytes, 0}, TOLVA_NO_OFFSET, 1, "Write cancel."},
        {"verify succeeds", MODE_VERIFY, Fault::None, 0, TOLVA_NO_STEP, false, 0, {0, 0, 0, 0},
         {0, 0, kImage1Bytes, kImage2Bytes}, {0, 0, kImage1Bytes, kImage2Bytes}, TOLVA_NO_OFFSET, 0,
         "Verify success."},
        {"verify differs in a full block", MODE_VERIFY, Fault::DifferAt, 5000, 2, true, 0, {0, 0, 0, 0},
         {0, 0, 4096, 0}, {0, 0, kImage1Bytes, 0}, 5000, 0, "Verify fail."},
        {"verify differs in the last block", MODE_VERIFY, Fault::DifferAt, 12300, 2, true, 0, {0, 0, 0, 0},
         {0, 0, 12288, 0}, {0, 0, kImage1Bytes, 0}, 12300, 0, "Verify fail."},
        {"comparison file missing", MODE_VERIFY, Fault::MissingComparison, 0, 2, true, ERROR_FILE_NOT_FOUND,
         {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, TOLVA_NO_OFFSET, 0, "Verify fail."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.SetState(DeviceState::Loader);
        WatchReporter();
        device.ClearFaults();
        const std::vector<uint8_t> image1 = MakeFile("sys1.img", kImage1Bytes, 61);
        MakeFile("sys2.img", kImage2Bytes, 62);
        if (c.mode == MODE_VERIFY) {
            ASSERT_STREQ("Write success.", Run(Images(MODE_WRITE)).finalText);  // what the verification reads
            std::vector<uint8_t> altered = image1;
            if (c.fault == Fault::DifferAt)
                altered[c.at] ^= 0x5A;
            WriteFileBytes(Path("sys1.img"), altered);
            if (c.fault == Fault::MissingComparison)
                DeleteFileA(Path("sys1.img").c_str());
            WatchReporter();
        } else if (c.fault == Fault::MissingImage1) {
            DeleteFileA(Path("sys1.img").c_str());
        }
        Arm(c);
        const TOLVA_JOB_REPORT r = Run(Images(c.mode));
        SCOPED_TRACE(Describe(r));
        EXPECT_EQ(TOLVA_JOB_DEVICE, r.jobKind);
        EXPECT_EQ(c.failedStep == TOLVA_NO_STEP && !c.cancelled ? 0 : 1, r.result);
        EXPECT_EQ(c.cancelled, r.cancelled);
        EXPECT_EQ(c.failedStep, r.failedStep);
        EXPECT_EQ(c.failedFileIsImage1 ? Path("sys1.img") : std::string(), r.failedFile);
        EXPECT_EQ(c.errorCode, r.errorCode);
        EXPECT_EQ(c.scsi[0], r.scsiStatus);
        EXPECT_EQ(c.scsi[1], r.senseKey);
        EXPECT_EQ(c.scsi[2], r.asc);
        EXPECT_EQ(c.scsi[3], r.ascq);
        for (int i = 0; i < TOLVA_REPORT_FILES; ++i) {
            EXPECT_EQ(c.done[i], r.bytesDone[i]) << "step " << i;
            EXPECT_EQ(c.total[i], r.bytesTotal[i]) << "step " << i;
        }
        EXPECT_EQ(c.firstDifference, r.firstDifference);
        EXPECT_STREQ(c.finalText, r.finalText);
        if (armedAtPost) {
            EXPECT_EQ(sizeof(atPost), atPost.cbSize) << "the last message's post was seen";
            EXPECT_EQ(0, std::memcmp(&atPost, &r, sizeof(r))) << "at the post: " << Describe(atPost);
        }
    }
}

// A modal job's report is complete when its call returns; after a disk job, a device job
// replaces it: the report is the last ended job's, of either kind.
TEST_F(DeviceReportTest, AModalJobsReportIsThereWhenItsCallReturns)
{
    MakeFile("sys1.img", kImage1Bytes, 61);
    MakeFile("sys2.img", kImage2Bytes, 62);
    JobArgs a = Images(MODE_WRITE);
    a.modal = 1;
    EXPECT_EQ(0, Write(a));
    TOLVA_JOB_REPORT r = {};
    r.cbSize = sizeof(r);
    ASSERT_EQ(0, dll->GetJobReport(&r));
    SCOPED_TRACE(Describe(r));
    EXPECT_EQ(TOLVA_JOB_DEVICE, r.jobKind);
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(kImage1Bytes, r.bytesDone[2]);
    EXPECT_STREQ("Write success.", r.finalText);
}

// WaitForJobEnd asked from inside a modal run's own message loop answers at once that the
// job runs (waiting there could never end); after the call it has ended, and the serial is
// the report's. A refused call takes no serial.
TEST_F(DeviceReportTest, WaitForJobEndFromTheModalLoopAnswersAtOnceAndTheSerialNamesTheReport)
{
    MakeFile("sys1.img", kImage1Bytes, 61);
    MakeFile("sys2.img", kImage2Bytes, 62);
    DWORD before = 0;
    ASSERT_EQ(TOLVA_JOB_ENDED, dll->WaitForJobEnd(TOLVA_JOB_DEVICE, INFINITE, &before));
    int fromLoop = -9;
    DWORD serialInLoop = 0;
    constexpr UINT kAsk = WM_APP + 7;
    host.SetHandler([&](UINT message, WPARAM, LPARAM) {
        if (message != kAsk)
            return false;
        fromLoop = dll->WaitForJobEnd(TOLVA_JOB_DEVICE, INFINITE, &serialInLoop);
        return true;
    });
    PostMessageA(host.hwnd(), kAsk, 0, 0);  // handled by the dialog's message loop
    JobArgs a = Images(MODE_WRITE);
    a.modal = 1;
    a.notify = host.hwnd();
    EXPECT_EQ(0, Write(a));
    host.SetHandler(nullptr);
    EXPECT_EQ(TOLVA_JOB_RUNNING, fromLoop);
    EXPECT_EQ(before + 1, serialInLoop);
    DWORD after = 0;
    EXPECT_EQ(TOLVA_JOB_ENDED, dll->WaitForJobEnd(TOLVA_JOB_DEVICE, 0, &after));
    EXPECT_EQ(before + 1, after);
    TOLVA_JOB_REPORT r = {};
    r.cbSize = sizeof(r);
    ASSERT_EQ(0, dll->GetJobReport(&r));
    EXPECT_EQ(after, r.jobSerial);

    a.mode = 4;  // refused at the call
    a.modal = 0;
    EXPECT_EQ(1, Write(a));
    EXPECT_EQ(TOLVA_JOB_ENDED, dll->WaitForJobEnd(TOLVA_JOB_DEVICE, 0, &after));
    EXPECT_EQ(before + 1, after) << "a refused call took a serial";
    EXPECT_EQ(-1, dll->WaitForJobEnd(0, 0, &after));
    EXPECT_EQ(-1, dll->WaitForJobEnd(3, 0, nullptr));
}

}  // namespace
