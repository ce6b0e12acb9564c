// Calls refused at the export, a device that cannot be found, cancelling, and a second
// call while a job still runs.
#include <algorithm>
#include <thread>

#include "TolvaWriter.h"
#include "device_host.h"
#include "harness/text_copy_hook.h"

namespace {

// Each test runs jobs with a single image and checks how they are turned down or stopped. Faults,
// cancels and second calls are placed with posts->OnFirst, whose callback runs while the job is
// posting a chosen text. The worker is held for as long as the callback runs, which makes the
// moment repeatable.
class RefusalTest : public DeviceHostTest {
protected:
    // The second image stays out. Each call makes the file again from the same seed, so `image1`
    // has the same content however often a test asks for arguments.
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
        // Gives a message posted to the host's window time to arrive before the absence of further
        // ones is checked.
        host.Pump(50);
        // The two forms exclude each other: a modal refusal is one box and no status, a modeless
        // one is a single status and no box. The box belongs to the host's window, since no job
        // dialog exists yet, and its caption differs from the "Error" of a step that fails inside
        // a job.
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
        // The refusal must come before the search, so not even a probe may have been sent.
        EXPECT_TRUE(device.commands().empty()) << Join(Trace());
        EXPECT_EQ(0u, dll->CancelDownload()) << "no worker was started";
    }
    // A block command after area 1 was selected.
    bool ImageBlockSent() const
    {
        const std::vector<std::string> trace = Trace();
        // Blocks of the boot loader and writer are sent before the area is selected and do not
        // count. If the area was never selected, the range is empty and the answer is false.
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
    // 0x92 is 18 with bit 0x80 added. It passes the mode check and gets as far as the missing
    // name, whereas 0x80 without a valid mode below it is refused as a mode. One missing name of
    // the two is enough for the second text.
    const Case cases[] = {
        {0, false, false, "The job mode is not supported."},
        {4, false, false, "The job mode is not supported."},
        {0x21, false, false, "The job mode is not supported."},
        {0x80, false, false, "The job mode is not supported."},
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
// after 20 one-second waits.
TEST_F(RefusalTest, DeviceNotFoundForTheBootLoader)
{
    struct Case {
        const char* what;
        VolumeKind kind;
    };
    const Case cases[] = {{"absent", VolumeKind::Absent},
                          {"not USB", VolumeKind::NonUsb},
                          {"refuses the probe", VolumeKind::RefusesProbe}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same drive plays all three kinds. The job cannot tell its host which one it met: the
        // statuses and the number of waits are the same.
        device.SetVolume(kDrive, c.kind);
        clock.ClearSleeps();
        ResetPosts();
        Write(OneImage());
        Finish();
        const std::vector<std::string> expected = {"Wait USB device to download boot.bin ...|0",
                                                   "USB device open failed.|-1", "Write fail.|-1"};
        EXPECT_EQ(expected, Statuses()) << Join(Statuses());
        const std::vector<DWORD> sleeps = clock.sleeps();
        // Sleeps of other lengths are left out of the count. The handle check below makes sure
        // that a volume opened during the search and then rejected was closed again.
        EXPECT_EQ(20, std::count(sleeps.begin(), sleeps.end(), 1000u));
        EXPECT_EQ(0, device.openHandles());
    }
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(RefusalTest, ModalDialogStaysOpenAfterTheBootLoaderStepFails)
{
    device.SetVolume(kDrive, VolumeKind::Absent);
    std::string fileName, total, transferred, remain;
    bool stillOpen = false;
    // Write does not return while the dialog is open, and here the dialog does not close by
    // itself, so a second thread has to cancel it.
    std::thread user([&] {
        // Wait for the error box to be answered, then look at the dialog and cancel it.
        for (int i = 0; i < 2000 && watcher.boxes().empty(); ++i)
            Sleep(10);
        // A dialog that closed after its error box would be gone by now; without the pause it
        // might still be found and `stillOpen` would prove nothing.
        Sleep(300);
        HWND dialog = watcher.WaitForJobDialog(5000);
        stillOpen = dialog != nullptr;
        fileName = DialogWatcher::ControlText(dialog, 1009);
        total = DialogWatcher::ControlText(dialog, 1010);
        transferred = DialogWatcher::ControlText(dialog, 1011);
        remain = DialogWatcher::ControlText(dialog, 1012);
        DialogWatcher::Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(1, Write(OneImage(1)));
    user.join();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ("Wait USB device to download boot.bin ...", fileName);
    // The boot loader has 10000 bytes. The search failed before the first block, so the whole of
    // it still remains.
    EXPECT_EQ("10000", total);
    EXPECT_EQ("0", transferred);
    EXPECT_EQ("10000", remain);
    const std::vector<BoxCall> calls = boxes->calls();
    // The one box is the error itself; cancelling the dialog afterwards adds none.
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

// CancelDownload from another thread once the job has posted `text`.
TEST_F(RefusalTest, CancelDownloadStopsAModelessJob)
{
    struct Case {
        const char* what;
        VolumeKind kind;
        std::string at;                    // the status after which the host cancels
        std::vector<std::string> tail;     // the statuses from `at` on
    };
    // A cancelled job ends with its own text, without a reason before it and without the failure
    // text. In the second case "Downloading ...|0" still appears, but the job stops before the
    // first block.
    const Case cases[] = {
        {"during the device search", VolumeKind::Absent, "Wait USB device to download boot.bin ...",
         {"Wait USB device to download boot.bin ...|0", "Write cancel.|-1"}},
        {"during the first image", VolumeKind::Device, "Wait USB device to download sys1.img ...",
         {"Wait USB device to download sys1.img ...|0", "Downloading ...|0", "Write cancel.|-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.SetVolume(kDrive, c.kind);
        ResetPosts();
        // Starts with a value that the call is not expected to return, so 0 shows that the
        // cancelling thread finished.
        DWORD cancelResult = 99;
        std::thread canceller;
        posts->OnFirst([&](const PostCall& call) { return call.text == c.at; },
                       [&](const PostCall&) {
                           // CancelDownload waits for the worker, and this callback holds the
                           // worker, so calling it here directly would wait for itself. It needs
                           // another thread.
                           canceller = std::thread([&] { cancelResult = dll->CancelDownload(); });
                           Sleep(300);  // lets the request land before the worker goes on
                       });
        device.ClearRecords();
        Write(OneImage());
        Finish();
        // A std::thread destroyed while joinable ends the program, and the result may be read only
        // after the join.
        if (canceller.joinable())
            canceller.join();
        EXPECT_EQ(0u, cancelResult);
        const std::vector<std::string> s = Statuses();
        ASSERT_GE(s.size(), c.tail.size()) << Join(s);
        EXPECT_EQ(c.tail, std::vector<std::string>(s.end() - c.tail.size(), s.end())) << Join(s);
        EXPECT_FALSE(ImageBlockSent()) << Join(Trace());
    }
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(RefusalTest, CancelButtonStopsAModalJobDuringTheFirstImage)
{
    posts->OnFirst(
        [](const PostCall& call) { return call.message == WM_DOWNLOAD_STATUS && call.lParam == 12388; },
        [](const PostCall& call) {
            DialogWatcher::Press(call.hwnd, IDCANCEL);
            // Holds the worker while the dialog handles the button, so the cancel is in place
            // before the first block would go out.
            Sleep(300);
        });
    // A cancelled modal job returns 1 like a failed one, but shows no box.
    EXPECT_EQ(1, Write(OneImage(1)));
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_TRUE(Statuses().empty());
    EXPECT_FALSE(ImageBlockSent()) << Join(Trace());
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

// While a modeless job runs, a second call of the same kind is refused and leaves the job alone.
TEST_F(RefusalTest, SecondCallWhileAJobRunsIsRefused)
{
    // Both events are manual-reset and start unset. The worker sets the first when it reaches the
    // image step and then stays in its post until the second is set, so the calls in between meet
    // a running job.
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    posts->OnFirst([](const PostCall& call) { return call.text == "Wait USB device to download sys1.img ..."; },
                   [&](const PostCall&) {
                       SetEvent(entered);
                       WaitForSingleObject(release, 20000);
                   });
    EXPECT_EQ(1, Write(OneImage()));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, 20000));
    // Taken while the worker is held, so the count can grow only through the refused calls.
    const size_t posted = Statuses().size();
    JobArgs again = OneImage();
    // The file is never made. The refusal comes before the name matters, and the device content at
    // the end shows that the first job kept its own image.
    again.sysImage1 = Path("other.img");
    EXPECT_EQ(1, Write(again));
    EXPECT_EQ(1, WriteSysDiskOnly(again));
    EXPECT_EQ(posted, Statuses().size()) << "a modeless refusal posts nothing";
    // The modal form has no other way to tell the user, so this one shows a box.
    again.modal = 1;
    EXPECT_EQ(1, Write(again));
    const std::vector<BoxCall> calls = boxes->calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("The previous job of this kind is still running.", calls[0].text);
    EXPECT_EQ("Warnning", calls[0].caption);
    SetEvent(release);
    Finish();
    EXPECT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
    EXPECT_EQ(image1, device.Area(1, 0, 12388));
    // Closed after Finish, because the callback in the worker uses both handles.
    CloseHandle(entered);
    CloseHandle(release);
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
