// A write call made while the same kind's job still runs leaves that job alone and
// returns 1. The workers are held (created suspended) so that the job is surely running.
#include <gtest/gtest.h>

#include <vector>

// The job objects first: the public header's mode macros would rename the device job's
// own mode constants.
#include "exports/job_objects.h"
#include "framework/handle.h"
#include "framework/lock.h"
#include "TolvaWriter.h"
#include "harness/dialog_watcher.h"
#include "host_window.h"
#include "message_box_log.h"
#include "harness/watchdog.h"
#include "import_patch.h"

namespace {

// Every thread this program creates while installed starts suspended, until ResumeAll.
class HeldWorkers {
public:
    HeldWorkers()
        : m_patch(GetModuleHandleA(nullptr), "KERNEL32.dll", "CreateThread", reinterpret_cast<void*>(&Create))
    {
        s_self = this;
    }
    ~HeldWorkers()
    {
        ResumeAll();
        s_self = nullptr;
    }
    bool active() const { return m_patch.active(); }
    void ResumeAll()
    {
        CLock guard(m_lock);
        for (const CHandle& h : m_held)
            ResumeThread(h.Get());
        m_held.clear();
    }

private:
    static HANDLE WINAPI Create(LPSECURITY_ATTRIBUTES sa, SIZE_T stack, LPTHREAD_START_ROUTINE fn, LPVOID arg,
                                DWORD flags, LPDWORD id)
    {
        HANDLE h = s_self->m_patch.original_as<decltype(&CreateThread)>()(sa, stack, fn, arg, flags | CREATE_SUSPENDED, id);
        HANDLE own = nullptr;
        if (h && DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            CLock guard(s_self->m_lock);
            s_self->m_held.emplace_back(own);
        }
        return h;
    }
    static inline HeldWorkers* s_self = nullptr;
    ImportPatch m_patch;
    CCriticalSection m_lock;
    std::vector<CHandle> m_held;  // duplicates
};

char kUpload1[] = "upload1.bin";
char kUpload2[] = "upload2.bin";

// A device job in upload mode: it loads nothing, so its setup has no file to look for.
int StartUpload(HWND host, int modal)
{
    return Write(0, kUpload1, kUpload2, "image1.bin", 1, nullptr, 0, 0, host, MODE_UPLOAD, 0, 0, modal);
}

// Lets a held job go with its cancel request set, and waits for it.
void StopHeldJob(HeldWorkers& held)
{
    g_usbDownloadDlg.m_bCancel = 1;
    held.ResumeAll();
    EXPECT_EQ(CancelDownload(), 0u);
}

TEST(CallGuard, SecondCallWhileAModelessJobRunsIsRefusedAndLeavesItAlone)
{
    Watchdog dog("the held device job to end");
    HostWindow first, second;
    MessageBoxLog boxes(GetModuleHandleA(nullptr));
    DialogWatcher watcher;
    watcher.AnswerAllBoxes(IDOK);
    HeldWorkers held;
    ASSERT_TRUE(held.active());

    EXPECT_EQ(StartUpload(first.hwnd(), 0), 1);
    ASSERT_TRUE(g_usbDownloadDlg.IsWorkerRunning());

    EXPECT_EQ(StartUpload(second.hwnd(), 0), 1);
    EXPECT_EQ(WriteSysDiskOnly(0, kUpload1, kUpload2, "image1.bin", 1, nullptr, 0, second.hwnd(), MODE_UPLOAD, 0,
                               0, 0),
              1);
    EXPECT_EQ(StartUpload(second.hwnd(), 1), 1);  // modal: a box tells the user
    second.Pump(100);
    EXPECT_TRUE(second.messages().empty()) << Describe(second.messages());
    EXPECT_EQ(g_usbDownloadDlg.m_hNotifyWnd, first.hwnd()) << "the running job was set up again";
    EXPECT_FALSE(g_usbDownloadDlg.m_bModal);
    auto calls = boxes.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caption, "Warnning");
    EXPECT_EQ(calls[0].owner, second.hwnd());

    StopHeldJob(held);
    // Once it has ended, the next call is taken.
    EXPECT_EQ(StartUpload(second.hwnd(), 0), 1);
    EXPECT_EQ(g_usbDownloadDlg.m_hNotifyWnd, second.hwnd());
    StopHeldJob(held);
}

// A call made from inside the modal dialog's message loop, as a host's timer or
// window procedure would make it, after the worker has ended but before its dialog has.
struct ReentrantCall {
    HeldWorkers* held;
    HWND otherHost;
    int result = -1;
    HWND notifyDuringCall = nullptr;
    BOOL modalDuringCall = FALSE;
};
ReentrantCall* g_reentrant = nullptr;

void CALLBACK CallFromTheDialogsLoop(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    ReentrantCall& r = *g_reentrant;
    // The worker ends; its dialog stays open until this thread handles the next message.
    g_usbDownloadDlg.m_bCancel = 1;
    r.held->ResumeAll();
    for (int i = 0; i < 500 && g_usbDownloadDlg.IsWorkerRunning(); ++i)
        Sleep(10);
    r.result = StartUpload(r.otherHost, 0);
    r.notifyDuringCall = g_usbDownloadDlg.m_hNotifyWnd;
    r.modalDuringCall = g_usbDownloadDlg.m_bModal;
    DialogWatcher::Press(DialogWatcher().WaitFor("Writer Dialog", 2000, true), IDCANCEL);
}

TEST(CallGuard, CallFromInsideAnOpenModalDialogIsRefused)
{
    Watchdog dog("the modal device job to end");
    HostWindow first, second;
    HeldWorkers held;
    ASSERT_TRUE(held.active());
    ReentrantCall call{&held, second.hwnd()};
    g_reentrant = &call;
    SetTimer(nullptr, 0, 100, &CallFromTheDialogsLoop);
    EXPECT_EQ(StartUpload(first.hwnd(), 1), 1);
    g_reentrant = nullptr;
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.notifyDuringCall, first.hwnd()) << "the running job was set up again";
    EXPECT_TRUE(call.modalDuringCall);
    second.Pump(100);
    EXPECT_TRUE(second.messages().empty()) << Describe(second.messages());
    EXPECT_EQ(CancelDownload(), 0u);
}

}  // namespace

namespace {

// CancelDownload stops device jobs only: a removable-disk job that runs meanwhile is
// neither waited for nor asked to stop.
TEST(CallGuard, CancelDownloadLeavesARunningRemovableDiskJobAlone)
{
    Watchdog dog("CancelDownload and the held disk job to return");
    ASSERT_EQ(CancelDownload(), 0u);  // no device job left from before
    HeldWorkers held;
    ASSERT_TRUE(held.active());
    g_usbDiskDownloadDlg.m_bModal = FALSE;
    g_usbDiskDownloadDlg.m_hNotifyWnd = nullptr;
    g_usbDiskDownloadDlg.m_bCancel = 0;
    EXPECT_EQ(g_usbDiskDownloadDlg.StartModeless(), 1);
    ASSERT_TRUE(g_usbDiskDownloadDlg.IsWorkerRunning());

    EXPECT_EQ(CancelDownload(), 0u);
    EXPECT_EQ(g_usbDiskDownloadDlg.m_bCancel, 0) << "the disk job was asked to stop";
    EXPECT_TRUE(g_usbDiskDownloadDlg.IsWorkerRunning());

    DialogWatcher watcher;
    watcher.AnswerAllBoxes(IDOK);        // the loader's box: no disk library beside this program
    g_usbDiskDownloadDlg.m_bCancel = 1;  // so the job ends after its first attempt
    held.ResumeAll();
    EXPECT_EQ(g_usbDiskDownloadDlg.StopWorker(), static_cast<DWORD>(WAIT_OBJECT_0));
}

}  // namespace
