// Calls refused at the export, a device that cannot be found, cancelling, and a second
// call while a job still runs.
#include <algorithm>
#include <thread>

#include "TolvaWriter.h"
#include "device_host.h"
#include "framework/handle.h"
#include "harness/text_copy_hook.h"

namespace {

class RefusalTest : public DeviceHostTest {
protected:
    JobArgs OneImage(int modal = 0)
    {
        image1 = MakeFile("sys1.img", 12388, 71);
        JobArgs a;
        a.sysImage1 = Path("sys1.img");
        a.sysImage1Sectors = 25;
        a.modal = modal;
        return a;
    }
    // Runs the call modally or modelessly and checks the refusal as the host sees it.
    void ExpectRefused(const JobArgs& a, const std::string& text, bool sysDiskOnly = false)
    {
        ResetPosts();
        const size_t before = boxes->calls().size();
        EXPECT_EQ(1, sysDiskOnly ? WriteSysDiskOnly(a) : Write(a));
        host.Pump(50);
        if (a.modal) {
            const std::vector<BoxCall> calls = boxes->calls();
            ASSERT_EQ(before + 1, calls.size());
            EXPECT_EQ(text, calls.back().text);
            EXPECT_EQ("Warnning", calls.back().caption);
            EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), calls.back().type);
            EXPECT_EQ(host.hwnd(), calls.back().owner);
            EXPECT_TRUE(Statuses().empty()) << Join(Statuses());
        } else {
            EXPECT_EQ(before, boxes->calls().size());
            EXPECT_EQ(std::vector<std::string>{text + "|-1"}, Statuses());
        }
        EXPECT_TRUE(device.commands().empty()) << Join(Trace());
        EXPECT_TRUE(device.openCalls().empty()) << "no volume was opened";
        for (const SeenDialog& d : watcher.seen())
            EXPECT_FALSE(d.isJobDialog) << "no job dialog for a refused call";
        EXPECT_EQ(0u, dll->CancelDownload()) << "no worker was started";
    }
    // A block command after area 1 was selected.
    bool ImageBlockSent() const
    {
        const std::vector<std::string> trace = Trace();
        auto select = std::find(trace.begin(), trace.end(), "area=1");
        return std::any_of(select, trace.end(), [](const std::string& s) { return s[0] == 'W'; });
    }
    std::vector<uint8_t> image1;
};

TEST_F(RefusalTest, StorageMediaTypeThreeIsRefused)
{
    // All four values have both low bits set, which is type 3; 0x83 and 0x0B show that the higher
    // bits make no difference. With both forms and both exports that is 16 calls.
    for (unsigned flags : {3u, 7u, 0x83u, 0x0Bu})
        for (int modal : {0, 1})
            for (bool sysDiskOnly : {false, true}) {
                SCOPED_TRACE("flags " + std::to_string(flags) + (modal ? " modal" : " modeless") +
                             (sysDiskOnly ? " WriteSysDiskOnly" : " Write"));
                JobArgs a = OneImage(modal);
                a.flags = flags;
                ExpectRefused(a, "The Storage Media Type not support.", sysDiskOnly);
            }
}

TEST_F(RefusalTest, UnknownModesAndMissingLoaderNamesAreRefused)
{
    struct Case {
        int mode;
        bool nullUbp, nullWriter;
        const char* text;
    };
    const Case cases[] = {
        {0, false, false, "The job mode is not supported."},
        {4, false, false, "The job mode is not supported."},
        {0x21, false, false, "The job mode is not supported."},
        {0x80, false, false, "The job mode is not supported."},
        {0x9F, false, false, "The job mode is not supported."},
        {17, false, false, "The job mode is not supported."},
        {1, true, false, "The boot loader or writer file name is missing."},
        {1, false, true, "The boot loader or writer file name is missing."},
        {18, true, false, "The boot loader or writer file name is missing."},
        {0x92, false, true, "The boot loader or writer file name is missing."},
    };
    for (const Case& c : cases)
        for (int modal : {0, 1}) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + (modal ? " modal" : " modeless"));
            JobArgs a = OneImage(modal);
            a.mode = c.mode;
            a.nullUbp = c.nullUbp;
            a.nullWriter = c.nullWriter;
            ExpectRefused(a, c.text);
        }
}

TEST_F(RefusalTest, CancelDownloadWithoutAJobReturnsZero)
{
    // Asked twice, before any job and again after one that has ended, so that neither a missing
    // worker nor one already waited for changes the answer.
    EXPECT_EQ(0u, dll->CancelDownload());
    EXPECT_EQ(0u, dll->CancelDownload());
    Write(OneImage());
    Finish();  // its CancelDownload waits for the ended worker
    EXPECT_EQ(0u, dll->CancelDownload());
    EXPECT_EQ(0u, dll->CancelDownload());
}

// The device never shows up (absent, not USB, or refusing the probe): the search gives up
// after 20 one-second waits, and the mode's own failure text ends the job.
TEST_F(RefusalTest, DeviceNotFoundForTheBootLoader)
{
    struct Case {
        const char* what;
        VolumeKind kind;
        int mode;
        const char* fail;
    };
    const Case cases[] = {{"absent", VolumeKind::Absent, 1, "Write fail.|-1"},
                          {"not USB", VolumeKind::NonUsb, 1, "Write fail.|-1"},
                          {"refuses the probe", VolumeKind::RefusesProbe, 1, "Write fail.|-1"},
                          {"absent, load and upload", VolumeKind::Absent, 18, "Upload fail.|-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.SetVolume(kDrive, c.kind);
        clock.ClearSleeps();
        ResetPosts();
        device.ClearRecords();
        JobArgs a = OneImage();
        a.mode = c.mode;
        Write(a);
        Finish();
        const std::vector<std::string> expected = {"Wait USB device to download boot.bin ...|0",
                                                   "USB device open failed.|-1", c.fail};
        EXPECT_EQ(expected, Statuses()) << Join(Statuses());
        const std::vector<DWORD> sleeps = clock.sleeps();
        EXPECT_EQ(20, std::count(sleeps.begin(), sleeps.end(), 1000u)) << "twenty attempts, a second apart";
        EXPECT_EQ(0, device.openHandles());
        const std::vector<std::string> trace = Trace();
        EXPECT_EQ(trace.end(), std::find(trace.begin(), trace.end(), "area=1")) << "no image step\n" << Join(trace);
    }
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(RefusalTest, ModalDialogStaysOpenAfterTheBootLoaderStepFails)
{
    device.SetVolume(kDrive, VolumeKind::Absent);
    DialogCounters shown;
    bool stillOpen = false;
    std::thread user([&] {
        // Wait for the error box to be answered, then look at the dialog and cancel it.
        for (int i = 0; i < 2000 && watcher.boxes().empty(); ++i)
            Sleep(10);
        Sleep(300);
        HWND dialog = watcher.WaitForJobDialog(5000);
        stillOpen = dialog != nullptr;
        shown = CountersOf(dialog);
        DialogWatcher::Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(1, Write(OneImage(1)));
    user.join();
    EXPECT_TRUE(stillOpen);
    shown.caption.clear();  // the counters alone
    EXPECT_EQ((DialogCounters{"", "Wait USB device to download boot.bin ...", "10000", "0", "10000"}), shown);
    const std::vector<BoxCall> calls = boxes->calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("USB device open failed.", calls[0].text);
    EXPECT_EQ("Error", calls[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), calls[0].type);
    bool ownedByJobDialog = false;
    for (const SeenDialog& d : watcher.seen())
        ownedByJobDialog |= d.isJobDialog && d.hwnd == calls[0].owner;
    EXPECT_TRUE(ownedByJobDialog);
    EXPECT_TRUE(Statuses().empty());
}

// CancelDownload from another thread, by where the job is: during the device search,
// as the first image's step begins, inside it, before the second image, and during the
// last block (which still ends the job as a success).
TEST_F(RefusalTest, CancelDownloadStopsAModelessJob)
{
    constexpr uint8_t kSeed = 0xEE;  // area 1 before the job
    struct Case {
        const char* what;
        VolumeKind kind;
        size_t size1;                   // bytes of the first image
        bool image2;
        std::string at;                 // the host cancels at the first post of this text ...
        LPARAM code;                    // ... with this code, once the first image's step has begun
        std::vector<std::string> tail;  // the statuses at the end
        size_t written1;                // bytes of the first image on the device afterwards
    };
    const std::string search = "Wait USB device to download boot.bin ...";
    const std::string image = "Wait USB device to download sys1.img ...";
    const Case cases[] = {
        {"during the device search", VolumeKind::Absent, 12388, false, search, 0,
         {search + "|0", "Write cancel.|-1"}, 0},
        {"as the first image's step begins", VolumeKind::Device, 12388, false, image, 0,
         {image + "|0", "Downloading ...|0", "Write cancel.|-1"}, 0},
        {"during the first image", VolumeKind::Device, 12388, false, "Downloading ...", 33,
         {"Downloading ...|33", "Write cancel.|-1"}, 4096},
        {"before the second image", VolumeKind::Device, 12388, true, "Downloading ...", 100,
         {"Downloading ...|100", "Write cancel.|-1"}, 12388},
        {"during the last block", VolumeKind::Device, 4097, false, "Downloading ...", 99,
         {"Downloading ...|99", "Downloading ...|100", "Write success.|-2"}, 4097},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool searching = c.kind == VolumeKind::Absent;
        device.SetVolume(kDrive, c.kind);
        NextLoadingJob();
        device.ClearRecords();
        clock.ClearSleeps();
        device.WriteArea(1, 0, std::vector<uint8_t>(32768, kSeed));
        JobArgs a = OneImage();
        image1 = MakeFile("sys1.img", c.size1, 71);
        if (c.image2) {
            MakeFile("sys2.img", 2048, 72);
            a.sysImage2 = Path("sys2.img");
            a.sysImage2Sectors = 4;
        }
        DWORD cancelResult = 99;
        std::thread canceller;
        bool inImage1 = searching;
        posts->OnFirst(
            [&](const PostCall& call) {
                inImage1 |= call.text == image;
                return inImage1 && call.text == c.at && call.lParam == c.code;
            },
            [&](const PostCall&) {
                canceller = std::thread([&] { cancelResult = dll->CancelDownload(); });
                Sleep(300);  // lets the request land before the worker goes on
            });
        Write(a);
        Finish();
        if (canceller.joinable())
            canceller.join();
        EXPECT_EQ(0u, cancelResult);
        const std::vector<std::string> s = Statuses();
        ASSERT_GE(s.size(), c.tail.size()) << Join(s);
        EXPECT_EQ(c.tail, std::vector<std::string>(s.end() - c.tail.size(), s.end())) << Join(s);
        EXPECT_EQ(1u, FinalsOf(s).size()) << "no other end, such as a device not found\n" << Join(s);
        if (searching) {
            const std::vector<DWORD> sleeps = clock.sleeps();
            EXPECT_EQ(0, std::count(sleeps.begin(), sleeps.end(), 1000u)) << "the search stops at once";
        }
        if (c.written1 == 0) {
            EXPECT_FALSE(ImageBlockSent()) << Join(Trace());
        }
        EXPECT_EQ(std::vector<uint8_t>(image1.begin(), image1.begin() + static_cast<std::ptrdiff_t>(c.written1)),
                  device.Area(1, 0, static_cast<uint32_t>(c.written1)));
        EXPECT_EQ(std::vector<uint8_t>(16, c.written1 % 2048 ? 0x00 : kSeed), device.Area(1, c.written1, 16))
            << "behind the image: the fill of its last unit, or what the area held";
        const std::vector<std::string> trace = Trace();
        EXPECT_EQ(searching ? 0 : 2, std::count(trace.begin(), trace.end(), "check"))
            << "no step after the cancelled one\n" << Join(trace);
    }
    EXPECT_TRUE(boxes->calls().empty());
}

// The Cancel button ends a modal job with 1, wherever the job is; a cancelled step
// shows no box, and a cancelled search waits no more.
TEST_F(RefusalTest, CancelButtonStopsAModalJob)
{
    struct Case {
        const char* what;
        bool present;
        LPARAM total;        // the request comes with the first progress post of this file ...
        WPARAM transferred;  // ... at this count
        size_t written;      // bytes of the image on the device afterwards
    };
    const Case cases[] = {
        {"while searching for the device", false, kBootSize, 0, 0},
        {"as the first image's step begins", true, 12388, 0, 0},
        {"during the first image", true, 12388, 4096, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.SetVolume(kDrive, c.present ? VolumeKind::Device : VolumeKind::Absent);
        device.SetAwayRounds(2);  // the restarted device is back on the third look
        NextLoadingJob();
        device.ClearRecords();
        clock.ClearSleeps();
        device.WriteArea(1, 0, std::vector<uint8_t>(16384, 0xEE));
        const HWND hostWindow = host.hwnd();
        const LPARAM total = c.total;
        const WPARAM transferred = c.transferred;
        posts->OnFirst(
            [=](const PostCall& call) {
                return call.hwnd != hostWindow && call.message == WM_DOWNLOAD_STATUS && call.lParam == total &&
                       call.wParam == transferred;
            },
            [](const PostCall& call) {
                DialogWatcher::Press(call.hwnd, IDCANCEL);
                Sleep(1000);  // real time: the dialog's thread takes the click, also on a busy machine
            });
        EXPECT_EQ(1, Write(OneImage(1)));
        EXPECT_TRUE(boxes->calls().empty());
        EXPECT_TRUE(Statuses().empty());
        if (c.written == 0) {
            EXPECT_FALSE(ImageBlockSent()) << Join(Trace());
        }
        EXPECT_EQ(std::vector<uint8_t>(image1.begin(), image1.begin() + static_cast<std::ptrdiff_t>(c.written)),
                  device.Area(1, 0, static_cast<uint32_t>(c.written)));
        EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), device.Area(1, c.written, 16));
        const std::vector<DWORD> sleeps = clock.sleeps();
        EXPECT_EQ(c.present ? 2 : 0, std::count(sleeps.begin(), sleeps.end(), 1000u));
    }
    device.SetAwayRounds(0);
}

// A next call from another thread while the job's last text is copied: the job has not
// ended for its host yet, so the call is refused, and the last message is the old job's,
// with its text, on its window.
TEST_F(RefusalTest, NextCallWhileTheLastTextIsCopiedIsRefused)
{
    struct Case {
        const char* end;
        VolumeKind kind;
        std::string armAt;  // the post after which the next text copied is the last one
        std::string last;
    };
    // The second case has no device, so it ends early, and its last text follows directly on the
    // reason.
    const Case cases[] = {
        {"success", VolumeKind::Device, "Wait USB device to download sys1.img ...", "Write success.|-2"},
        {"failure", VolumeKind::Absent, "USB device open failed.", "Write fail.|-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        device.SetVolume(kDrive, c.kind);
        // The job before may have left the device running the writer, while this one begins with
        // the boot loader.
        device.SetState(DeviceState::Loader);
        ResetPosts();
        // The refused call names its own window, so a message meant for it cannot be mistaken for
        // one of the old job.
        HostWindow second;
        JobArgs next = OneImage();
        next.notify = second.hwnd();
        // Differs from both results of a call, so 1 below shows that the second call was made and
        // came back.
        int nextResult = -1;
        TextCopyHook copy(dll->module());
        ASSERT_TRUE(copy.active());
        posts->OnFirst([&](const PostCall& call) { return call.text == c.armAt; },
                       [&](const PostCall&) {
                           // Both last texts start with 'W', the progress texts in between with
                           // 'D', so the first letter is enough to pick the copy. The call runs in
                           // a new thread and is joined at once, which keeps the old job in the
                           // middle of its copy until the answer is there.
                           copy.ArmOnThisThread(c.last[0], [&] {
                               std::thread([&] { nextResult = Write(next); }).join();
                           });
                       });
        EXPECT_EQ(1, Write(OneImage()));
        Finish();
        // A message sent to the wrong window would need time to show up, so the test waits before
        // it expects none.
        second.Pump(300);
        EXPECT_TRUE(copy.fired());
        EXPECT_EQ(1, nextResult);
        EXPECT_TRUE(second.messages().empty()) << Describe(second.messages());
        EXPECT_EQ(c.last, Statuses().back()) << Join(Statuses());
        ASSERT_FALSE(host.messages().empty());
        // The recorded status ends in -2 for success and -1 for failure, so its last character
        // gives the code expected at the host.
        EXPECT_EQ(c.last.back() == '2' ? STATUS_SUCCEEDED : STATUS_FAILED, host.messages().back().code);
    }
    EXPECT_TRUE(boxes->calls().empty());
}

// A modeless job runs for its host until its last message: the next job may start as
// soon as that message arrives, even while an upload's success box keeps its worker
// alive; the old worker then touches nothing of the new job.
TEST_F(RefusalTest, NextJobStartsWhenTheLastMessageArrives)
{
    JobArgs write = OneImage();
    MakeFile("sys2.img", 3000, 72);
    write.sysImage2 = Path("sys2.img");
    write.sysImage2Sectors = 6;
    Write(write);
    Finish();
    ASSERT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());

    watcher.ClearRules();  // the upload's box stays open until the test answers it
    ResetPosts();
    JobArgs upload = write;
    upload.mode = MODE_UPLOAD;
    upload.ubpFile = Path("up1.bin");
    upload.writerFile = Path("up2.bin");
    ASSERT_EQ(1, Write(upload));
    ASSERT_TRUE(host.WaitForFinal(20000, 0)) << Describe(host.messages());
    ASSERT_NE(nullptr, watcher.WaitFor("Success", 10000)) << "the upload's box keeps its worker alive";

    JobArgs verify = write;
    verify.mode = MODE_VERIFY;
    EXPECT_EQ(1, Write(verify));
    EXPECT_TRUE(host.WaitForFinal(20000, 50)) << Describe(host.messages());
    EXPECT_EQ((std::vector<std::string>{"Upload success.|-2", "Verify success.|-2"}), FinalsOf(Statuses()))
        << Join(Statuses());

    // Let the upload's worker leave the library before the test unloads it: the box is
    // logged once MessageBoxA has returned to it.
    watcher.PressOn("Success", IDOK);
    for (int i = 0; i < 2000 && boxes->calls().empty(); ++i)
        Sleep(10);
    EXPECT_EQ(nullptr, watcher.WaitFor("Success", 0));
    EXPECT_EQ(0u, dll->CancelDownload()) << "waits for the verify's worker";
    EXPECT_EQ(1u, boxes->calls().size()) << "only the upload shows a box";
}

// While a modeless job runs, a second call of the same kind is refused and leaves the job alone.
TEST_F(RefusalTest, SecondCallWhileAJobRunsIsRefused)
{
    const CHandle entered(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const CHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    posts->OnFirst([](const PostCall& call) { return call.text == "Wait USB device to download sys1.img ..."; },
                   [&](const PostCall&) {
                       SetEvent(entered.Get());
                       WaitForSingleObject(release.Get(), 20000);
                   });
    EXPECT_EQ(1, Write(OneImage()));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered.Get(), 20000));
    const size_t posted = Statuses().size();
    JobArgs again = OneImage();
    again.sysImage1 = Path("other.img");
    EXPECT_EQ(1, Write(again));
    EXPECT_EQ(1, WriteSysDiskOnly(again));
    EXPECT_EQ(posted, Statuses().size()) << "a modeless refusal posts nothing";
    again.modal = 1;
    EXPECT_EQ(1, Write(again));
    const std::vector<BoxCall> calls = boxes->calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("The previous job of this kind is still running.", calls[0].text);
    EXPECT_EQ("Warnning", calls[0].caption);
    SetEvent(release.Get());
    Finish();
    EXPECT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
    EXPECT_EQ(image1, device.Area(1, 0, 12388));
}

}  // namespace

namespace {

// A block that the device takes short, or a request that fails, in each step of a write.
TEST_F(RefusalTest, BlockFailureInAnyStepEndsWithItsTextAndWriteFail)
{
    struct Case {
        const char* file;
        bool shortWrite;  // else the nth request from the step's start fails
        int failAt;       // that request is the step's first block command
    };
    // Short writes need no number. The failing request is the third in the boot loader step and
    // the fifth in the later steps, which send more requests before their first block.
    const Case cases[] = {{"boot.bin", true, 0},    {"boot.bin", false, 3}, {"writer.bin", true, 0},
                          {"writer.bin", false, 5}, {"sys1.img", true, 0},  {"sys1.img", false, 5}};
    for (const Case& c : cases) {
        const std::string waiting = std::string("Wait USB device to download ") + c.file + " ...";
        SCOPED_TRACE(waiting + (c.shortWrite ? ", short write" : ", failing request"));
        device.ClearFaults();
        // After a case that got past the boot loader the device would not take it again, so it is
        // put back first.
        device.SetState(DeviceState::Loader);
        device.ClearRecords();
        ResetPosts();
        // The fault is set when the step announces itself, so the earlier steps succeed and the
        // requests are counted from here.
        posts->OnFirst([&](const PostCall& call) { return call.text == waiting; },
                       [&](const PostCall&) {
                           if (c.shortWrite)
                               device.AnswerShort(0x72, 1000);
                           else
                               device.FailNthCommand(c.failAt);
                       });
        Write(OneImage());
        Finish();
        const std::vector<std::string> s = Statuses();
        ASSERT_GE(s.size(), 4u) << Join(s);
        // All three steps end alike, so the last four statuses are compared and those of earlier
        // steps are left aside.
        const std::vector<std::string> expected = {waiting + "|0", "Downloading ...|0", "USB device download fail.|-1",
                                                   "Write fail.|-1"};
        EXPECT_EQ(expected, std::vector<std::string>(s.end() - 4, s.end())) << Join(s);
        const std::vector<std::string> trace = Trace();
        // Block writes: 3 for the boot loader, 2 for the writer; the failing one is the last.
        const long writes = c.file[0] == 'b' ? 1 : c.file[0] == 'w' ? 4 : 6;
        EXPECT_EQ(writes, std::count_if(trace.begin(), trace.end(), [](const std::string& t) { return t[0] == 'W'; }))
            << Join(trace);
        if (c.file[0] == 'b') {
            EXPECT_EQ("release", trace.back()) << "a boot loader that failed is not started";
            EXPECT_EQ(DeviceState::Loader, device.state());
        }
    }
    EXPECT_TRUE(boxes->calls().empty());
}

// After the boot loader starts, the device leaves the bus; the writer step looks for it
// again, once a second, 20 times.
TEST_F(RefusalTest, DeviceComingBackLateOrNever)
{
    struct Case {
        int awayRounds;
        bool succeeds;
        long secondWaits;
    };
    // Five rounds away cost five waits of a second and the job still succeeds; a device that never
    // returns uses up all 20. The boot loader is found at once and adds none.
    const Case cases[] = {{0, true, 0}, {5, true, 5}, {NEVER_COMES_BACK, false, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE("away rounds " + std::to_string(c.awayRounds));
        device.SetState(DeviceState::Loader);
        device.SetAwayRounds(c.awayRounds);
        clock.ClearSleeps();
        ResetPosts();
        Write(OneImage());
        Finish();
        const std::vector<std::string> s = Statuses();
        if (c.succeeds) {
            EXPECT_EQ("Write success.|-2", s.back()) << Join(s);
            EXPECT_EQ(image1, device.Area(1, 0, 12388));
        } else {
            const std::vector<std::string> expected = {"Wait USB device to download writer.bin ...|0",
                                                       "USB device open failed.|-1", "Write fail.|-1"};
            ASSERT_GE(s.size(), 3u);
            EXPECT_EQ(expected, std::vector<std::string>(s.end() - 3, s.end())) << Join(s);
        }
        const std::vector<DWORD> sleeps = clock.sleeps();
        EXPECT_EQ(c.secondWaits, std::count(sleeps.begin(), sleeps.end(), 1000u));
        // Each try to reopen is one 100 ms wait. Five failed tries and the good one make 6, while
        // 20 failed tries make 20 and no more, hence the limit. 20L matches the type of
        // secondWaits, as std::min needs.
        EXPECT_EQ(std::min(c.secondWaits + 1, 20L), std::count(sleeps.begin(), sleeps.end(), 100u))
            << "each reopening waits 100 ms first";
    }
    device.ClearFaults();
}

// The device is the first USB volume from C: on that accepts the probe; A: and B: are never tried.
TEST_F(RefusalTest, JobUsesTheFirstUsbVolumeThatAcceptsTheProbe)
{
    // Takes the usual drive away, so the job has to pass a volume that is not USB and one that
    // refuses before it reaches G. H would do as well and shows that the search ends at the first
    // match.
    device.SetVolume(kDrive, VolumeKind::Absent);
    device.SetVolume('C', VolumeKind::NonUsb);
    device.SetVolume('D', VolumeKind::RefusesProbe);
    device.SetVolume('G', VolumeKind::Device);
    device.SetVolume('H', VolumeKind::Device);
    Write(OneImage());
    Finish();
    EXPECT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
    for (const CommandRecord& r : device.commands()) {
        // D is left out because it was sent the probe it refused. C gets no command at all, since
        // a volume that is not USB is passed over before the probe.
        if (r.drive != 'D')
            EXPECT_EQ('G', r.drive) << Join(TraceOf({r}));
    }
    for (const OpenRecord& o : device.openCalls())
        EXPECT_TRUE(o.drive >= 'C' && o.drive <= 'Z') << o.drive;
    EXPECT_EQ(0, device.opens('H'));
    EXPECT_EQ(image1, device.Area(1, 0, 12388));
}

}  // namespace
