// The job dialog shared by both jobs, run modally on the real template: how it ends,
// its waits for the worker, its counters, and the modeless start.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/lock.h"
#include "TolvaWriter.h"
#include "harness/dialog_watcher.h"
#include "host_window.h"
#include "harness/watchdog.h"
#include "import_patch.h"
#include "scripted_job.h"

namespace {

// A null name gives the module of the running executable, the one whose imports every patch here
// replaces.
HMODULE ThisProgram() { return GetModuleHandleA(nullptr); }

// Runs the job's dialog modally on this thread while `drive` acts on it from another
// thread, as a user would; returns what DoModal returned.
INT_PTR RunModal(ScriptedJob& job, const std::function<void(HWND dialog)>& drive)
{
    Watchdog dog("the job dialog to end");
    job.m_bModal = TRUE;
    // DoModal keeps the calling thread busy until the dialog ends, so finding and driving the
    // dialog needs a second thread. A failed ASSERT_NE leaves only this lambda; the caller still
    // sits in DoModal under the watchdog.
    std::thread driver([&] {
        DialogWatcher finder;
        HWND dialog = finder.WaitForJobDialog();
        ASSERT_NE(dialog, nullptr) << "the job dialog never appeared";
        drive(dialog);
    });
    INT_PTR result = job.DoModal();
    // `drive` refers to locals of the calling test, so the driver must be finished before they go
    // out of scope.
    driver.join();
    return result;
}

struct CancelWay {
    const char* name;
    void (*act)(HWND dialog);
};

// Each message is posted, so `act` returns before the dialog has handled it. The Esc key goes to a
// control of the dialog because the dialog manager turns it into IDCANCEL while the message is
// still in the loop; SC_CLOSE becomes WM_CLOSE, which a dialog also turns into IDCANCEL.
const CancelWay kCancelWays[] = {
    {"CancelButton", [](HWND d) { PostMessageA(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0); }},
    {"EscKey", [](HWND d) { PostMessageA(GetDlgItem(d, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0); }},
    {"CloseBox", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
};

class DialogCancel : public testing::TestWithParam<CancelWay> {};

TEST_P(DialogCancel, EndsWithIdCancelAfterTheWorkerHasEnded)
{
    ScriptedJob job;
    job.script = [](ScriptedJob& j) {
        // Nobody sets `release` in this test, so only a cancel request gets the worker past this
        // call. The delay after it leaves time for a dialog that does not wait to end first, which
        // workerEnded would then show.
        if (j.WaitReleaseOrCancel())
            Sleep(100);  // a worker that takes a while to reach its end after the request
        j.RequestClose();
    };
    INT_PTR result = RunModal(job, [&](HWND dialog) {
        // Without this wait the cancel could arrive before the worker runs, and the test would not
        // cover stopping a running one.
        ASSERT_TRUE(job.started.Wait());
        GetParam().act(dialog);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(job.sawCancel) << "the worker was not asked to stop";
    EXPECT_TRUE(job.workerEnded) << "the dialog ended before its worker";
    EXPECT_FALSE(job.IsWorkerRunning());
}

INSTANTIATE_TEST_SUITE_P(Ways, DialogCancel, testing::ValuesIn(kCancelWays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DialogOk, EnterWaitsForTheWorkerAndClosesWithIdOkWithoutCancelling)
{
    ScriptedJob job;
    job.script = [](ScriptedJob& j) {
        // The worker holds on until OnOK has been entered, so the dialog is sure to find it still
        // running. If OnOK did not wait, DoModal would return during the sleep with workerEnded
        // still false.
        j.okEntered.Wait();
        Sleep(200);  // the dialog stays open meanwhile
        j.m_nResult = 0;
        j.RequestClose();
    };
    INT_PTR result = RunModal(job, [&](HWND dialog) {
        ASSERT_TRUE(job.started.Wait());
        DialogWatcher::Press(dialog, IDOK);  // what the dialog manager sends for Enter
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(job.workerEnded) << "OnOK ended the dialog before its worker";
    EXPECT_FALSE(job.CancelRequested());
    EXPECT_EQ(job.m_nResult, 0);
}

TEST(DialogOk, CancelAfterTheWorkerHasEndedStillEndsWithIdCancel)
{
    ScriptedJob job;
    // Without RequestClose the dialog stays open after the worker is gone, so the IDCANCEL press
    // is what ends it.
    job.script = [](ScriptedJob& j) { j.m_nResult = 0; };  // ends without its closing request
    INT_PTR result = RunModal(job, [&](HWND dialog) {
        ASSERT_TRUE(job.started.Wait());
        // The press must come after the script has finished, or this would be one more cancel of a
        // running worker.
        while (!job.workerEnded)
            Sleep(5);
        DialogWatcher::Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

// A worker that calls into the dialog's thread (the caption, a message box owned by the
// dialog) while OnOK or OnCancel waits for it must still get through.
struct BlockingCall {
    const char* name;
    // The id of the button to press, which is also the result expected from DoModal.
    int press;
    bool box;
};

class DialogWait : public testing::TestWithParam<BlockingCall> {};

TEST_P(DialogWait, ServesTheWorkersCallsOnTheDialog)
{
    const BlockingCall& c = GetParam();
    ScriptedJob job;
    std::string captionSeen;
    job.script = [&](ScriptedJob& j) {
        (c.press == IDOK ? j.okEntered : j.cancelEntered).Wait();
        if (c.box) {
            j.ReportFailure("Write fail.");
        } else {
            // Setting and reading the text of another thread's window sends it a message and
            // blocks until that thread answers. If the handler waited without serving sent
            // messages, worker and dialog would wait for each other forever.
            SetWindowTextA(j.hwnd(), "Downloading file...");
            char caption[64] = {};
            GetWindowTextA(j.hwnd(), caption, sizeof(caption));
            captionSeen = caption;
        }
    };
    DialogWatcher watcher;
    // Set up before the dialog runs, because the worker stays inside its message box until someone
    // presses OK. In the caption cases no such box appears.
    watcher.PressOn("Error", IDOK, "Write fail.");
    HWND jobDialog = nullptr;
    INT_PTR result = RunModal(job, [&](HWND dialog) {
        // Written on the driver thread and read below only after RunModal has joined it.
        jobDialog = dialog;
        ASSERT_TRUE(job.started.Wait());
        DialogWatcher::Press(dialog, c.press);
    });
    EXPECT_EQ(result, c.press);
    EXPECT_TRUE(job.workerEnded);
    if (c.box) {
        auto boxes = watcher.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Error");
        EXPECT_EQ(boxes[0].text, "Write fail.");
        EXPECT_EQ(boxes[0].owner, jobDialog);
    } else {
        EXPECT_EQ(captionSeen, "Downloading file...");
    }
}

const BlockingCall kBlockingCalls[] = {
    {"OkCaption", IDOK, false},
    {"OkBox", IDOK, true},
    {"CancelCaption", IDCANCEL, false},
    {"CancelBox", IDCANCEL, true},
};
INSTANTIATE_TEST_SUITE_P(Calls, DialogWait, testing::ValuesIn(kBlockingCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// The thread handles that this program creates, the closes of the last one and every
// CloseHandle that fails, while installed. (Whether a handle value is still open says
// nothing once it is closed: the system hands the same value out again.)
class HandleLog {
public:
    HandleLog()
        : m_create(ThisProgram(), "KERNEL32.dll", "CreateThread", reinterpret_cast<void*>(&Create)),
          m_close(ThisProgram(), "KERNEL32.dll", "CloseHandle", reinterpret_cast<void*>(&Close))
    {
        s_log = this;
    }
    ~HandleLog() { s_log = nullptr; }
    bool active() const { return m_create.active() && m_close.active(); }
    HANDLE lastThread() const
    {
        CLock guard(m_lock);
        return m_lastThread;
    }
    size_t closesOfLastThread() const
    {
        CLock guard(m_lock);
        return m_lastThreadCloses;
    }
    size_t failedCloses() const
    {
        CLock guard(m_lock);
        return m_failedCloses;
    }

private:
    static HANDLE WINAPI Create(LPSECURITY_ATTRIBUTES sa, SIZE_T stack, LPTHREAD_START_ROUTINE fn, LPVOID arg,
                                DWORD flags, LPDWORD id)
    {
        HANDLE h = s_log->m_create.original_as<decltype(&CreateThread)>()(sa, stack, fn, arg, flags, id);
        CLock guard(s_log->m_lock);
        s_log->m_lastThread = h;
        return h;
    }
    static BOOL WINAPI Close(HANDLE handle)
    {
        // Raw, not through an owner: the program's own close is being logged, result and all.
        BOOL ok = s_log->m_close.original_as<decltype(&CloseHandle)>()(handle);
        CLock guard(s_log->m_lock);
        if (!ok)
            ++s_log->m_failedCloses;
        else if (handle == s_log->m_lastThread)
            ++s_log->m_lastThreadCloses;
        return ok;
    }

    static inline HandleLog* s_log = nullptr;
    ImportPatch m_create;
    ImportPatch m_close;
    mutable CCriticalSection m_lock;
    HANDLE m_lastThread = nullptr;
    // Create does not reset this, so it adds up the closes of each handle that was the last one in
    // its turn.
    size_t m_lastThreadCloses = 0;
    size_t m_failedCloses = 0;
};

TEST(DialogWorkerHandle, WaitedForByOnOkAndStopWorkerAtOnceIsReleasedOnce)
{
    // Which of the two waiters wakes first is up to the scheduler, so the race is run several
    // times, each with a fresh job and log.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ScriptedJob job;
        // This worker heeds only `release`, so neither OnOK nor StopWorker can finish waiting
        // until the driver sets it.
        job.script = [](ScriptedJob& j) { j.release.Wait(); };
        // WAIT_OBJECT_0 is 0, so a zero here would look like a completed wait even if StopWorker
        // had never stored its result.
        DWORD stopResult = WAIT_FAILED;
        std::thread canceller;
        Watchdog dog("OnOK and StopWorker to return");
        // Must be in place before DoModal, which starts the worker, or the creation of its handle
        // would be missed.
        HandleLog handles;
        ASSERT_TRUE(handles.active());
        job.m_bModal = TRUE;
        std::thread driver([&] {
            DialogWatcher finder;
            HWND dialog = finder.WaitForJobDialog();
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(job.started.Wait());
            DialogWatcher::Press(dialog, IDOK);
            ASSERT_TRUE(job.okEntered.Wait());
            canceller = std::thread([&] { stopResult = job.StopWorker(); });
            Sleep(50);  // both are waiting now
            job.release.Set();
        });
        INT_PTR result = job.DoModal();
        // The driver assigns `canceller`, so it has to be joined first; only then may this thread
        // touch `canceller`.
        driver.join();
        canceller.join();
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(stopResult, static_cast<DWORD>(WAIT_OBJECT_0));
        ASSERT_NE(handles.lastThread(), nullptr);
        EXPECT_EQ(handles.closesOfLastThread(), 1u) << "the worker's handle was not released exactly once";
        EXPECT_EQ(handles.failedCloses(), 0u) << "a handle was closed twice";
        EXPECT_EQ(job.StopWorker(), 0u) << "the handle is still held";
    }
}

TEST(DialogWorkerHandle, StopWorkerWithoutAWorkerReturnsZero)
{
    ScriptedJob job;
    EXPECT_EQ(job.StopWorker(), 0u);
    EXPECT_FALSE(job.CancelRequested());
}

// CreateThread of this program failing, while installed.
class NoThreads {
public:
    NoThreads() : m_patch(ThisProgram(), "KERNEL32.dll", "CreateThread", reinterpret_cast<void*>(&Refuse)) {}
    bool active() const { return m_patch.active(); }

private:
    static HANDLE WINAPI Refuse(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD)
    {
        // Fails the way the system call does, with a null handle and a last error for the caller
        // to read.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ImportPatch m_patch;
};

TEST(DialogStart, ModelessWorkerThatCannotStartIsReportedToTheHost)
{
    HostWindow host;
    ScriptedJob job;
    job.m_bModal = FALSE;
    job.m_hNotifyWnd = host.hwnd();
    {
        NoThreads noThreads;
        ASSERT_TRUE(noThreads.active());
        // The return value is 1 here just as for a start that works, so the host learns of the
        // failure from the STATUS_FAILED message and from m_nResult.
        EXPECT_EQ(job.StartModeless(), 1);
    }
    host.Pump(200);
    ASSERT_EQ(host.messages().size(), 1u) << Describe(host.messages());
    EXPECT_EQ(host.messages()[0].code, STATUS_FAILED);
    EXPECT_FALSE(host.messages()[0].text.empty());
    EXPECT_EQ(job.m_nResult, 1);
    EXPECT_EQ(job.StopWorker(), 0u);
}

TEST(DialogStart, ModalWorkerThatCannotStartLeavesTheDialogToCancel)
{
    ScriptedJob job;
    Watchdog dog("the dialog without a worker to end");
    // Started before NoThreads is installed, so the refusal cannot hit the driver's own thread.
    std::thread driver([&] {
        DialogWatcher finder;
        HWND dialog = finder.WaitForJobDialog();
        ASSERT_NE(dialog, nullptr);
        // Gives a dialog that would close for lack of a worker the time to do so before the check.
        Sleep(200);
        EXPECT_TRUE(IsWindow(dialog)) << "the dialog closed by itself";
        DialogWatcher::Press(dialog, IDCANCEL);
    });
    INT_PTR result;
    {
        // Has to cover the whole of DoModal, because the worker is created in there.
        NoThreads noThreads;
        result = job.DoModal();
    }
    driver.join();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(job.started.IsSet());
}

TEST(DialogStart, ModelessStartRunsTheWorkerWithoutAnyWindow)
{
    ScriptedJob job;
    job.m_bModal = FALSE;
    // Starts as a value that is not null, so a null at the end proves that the script ran and
    // stored it.
    HWND seenWindow = reinterpret_cast<HWND>(1);
    job.script = [&](ScriptedJob& j) { seenWindow = j.hwnd(); };
    EXPECT_EQ(job.StartModeless(), 1);
    // This wait must precede the checks below, which read what the worker thread has written.
    EXPECT_EQ(job.StopWorker(), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(job.workerEnded);
    EXPECT_EQ(seenWindow, nullptr);
}

struct ProgressCase {
    DWORD transferred, total;
    const char *total_, *transferred_, *remain;
    int percent;
};

TEST(DialogCounters, ShowTheProgressMessagesOfTheWorker)
{
    // The remainder is total minus transferred and the percentage is transferred x 100 / total
    // without its fraction: 1 of 3 leaves 2 and gives 100 / 3 = 33. For 50000000 the product is
    // 5000000000, above the 4294967295 a DWORD can hold. A total of 0 must give 0 and not a
    // division by zero.
    const ProgressCase cases[] = {
        {0, 4096, "4096", "0", "4096", 0},
        {4096, 4096, "4096", "4096", "0", 100},
        {1, 3, "3", "1", "2", 33},  // rounded down
        {2, 3, "3", "2", "1", 66},
        {50000000, 100000000, "100000000", "50000000", "50000000", 50},  // x 100 exceeds 32 bits
        {2147483647, 2147483647, "2147483647", "2147483647", "0", 100},
        {0, 0, "0", "0", "0", 0},  // an empty file
    };
    ScriptedJob job;
    std::vector<CounterTexts> shown;
    job.script = [&](ScriptedJob& j) {
        // The number in the name differs from case to case, so a text left over from the previous
        // message cannot pass. ShowProgress returns only after the dialog has handled the message
        // or the wait has given up.
        for (const auto& c : cases)
            shown.push_back(j.ShowProgress(("file " + std::to_string(shown.size())).c_str(), c.transferred, c.total));
        j.RequestClose();
    };
    // Nothing is pressed: the worker's RequestClose alone ends the dialog, and that counts as
    // IDOK.
    EXPECT_EQ(RunModal(job, [](HWND) {}), IDOK);
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i) {
        const ProgressCase& c = cases[i];
        SCOPED_TRACE(std::to_string(c.transferred) + " of " + std::to_string(c.total));
        EXPECT_EQ(shown[i].fileName, "file " + std::to_string(i));
        EXPECT_EQ(shown[i].total, c.total_);
        EXPECT_EQ(shown[i].transferred, c.transferred_);
        EXPECT_EQ(shown[i].remain, c.remain);
        EXPECT_EQ(shown[i].position, c.percent);
    }
}

// A tick counter that advances by `step` at every read, from `start`.
class FakeClock {
public:
    FakeClock(DWORD start, DWORD step)
        : m_patch(ThisProgram(), "KERNEL32.dll", "GetTickCount", reinterpret_cast<void*>(&Read))
    {
        // The state is static because the replacement function has no object, so each new clock
        // starts it afresh and two clocks cannot be used at once.
        s_now = start;
        s_step = step;
        s_reads = 0;
    }
    bool active() const { return m_patch.active(); }
    static DWORD reads() { return s_reads; }

private:
    static DWORD WINAPI Read()
    {
        ++s_reads;
        // The value before the step is returned, so the first read yields exactly `start`. The
        // addition wraps modulo 2^32 like the real counter.
        DWORD now = s_now;
        s_now += s_step;
        return now;
    }
    static inline DWORD s_now = 0, s_step = 1, s_reads = 0;
    ImportPatch m_patch;
};

TEST(DialogTickWait, LastsTheFullDurationAlsoAcrossTheCountersWrap)
{
    // The expected reads are one for the start time plus one for each look at the clock. With step
    // 7 and duration 100, 14 looks reach 98, which is too short, and the 15th reaches 105, making
    // 16 reads. Across the wrap, unsigned subtraction still gives the elapsed time: 0 - 0xFFFFFFFF
    // = 1.
    const struct {
        DWORD start, step, duration, elapsed, reads;
    } cases[] = {
        {0xFFFFFF00u, 1, 0x200, 0x200, 0x201},  // wraps half way
        {0xFFFFFFFFu, 1, 1, 1, 2},              // the very next tick is 0
        {0xFFFFFFF0u, 7, 100, 105, 16},         // the first read at or past the duration
        {1234, 0, 0, 0, 2},                     // returns at the first look
        {0x7FFFFFF0u, 1, 0x20, 0x20, 0x21},     // no signed overflow at the halfway point
    };
    ScriptedJob job;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "start 0x" << c.start << " duration 0x" << c.duration);
        FakeClock clock(c.start, c.step);
        ASSERT_TRUE(clock.active());
        EXPECT_EQ(job.WaitTickCount(c.duration), c.elapsed);
        EXPECT_EQ(FakeClock::reads(), c.reads);
    }
}

}  // namespace
