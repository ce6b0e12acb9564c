// The job dialog as a user sees it during a modal removable-disk job: its caption, its
// counters, the bar and the text drawn on it, and the ways to close it (Cancel, Esc, the
// close box, the OK command) while the worker waits for the disk or transfers.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "TolvaWriter.h"
#include "disk_host.h"
#include "framework/handle.h"
#include "harness/temp_dir.h"
#include "import_patch.h"

namespace {

constexpr int IDC_FILENAME = 1009, IDC_TOTAL = 1010, IDC_TRANSFERRED = 1011, IDC_REMAIN = 1012,
              IDC_PROGRESS = 1013;

int InitCount(const DiskHost& host)
{
    int n = 0;
    for (const UsbDiskCall& c : host.DiskCalls())
        n += c.entry == USBDISK_INIT;
    return n;
}

// How the user closes the dialog.
enum class Gesture { CancelButton, EscapeKey, CloseBox };

void Deliver(HWND dialog, Gesture gesture)
{
    switch (gesture) {
    case Gesture::CancelButton: DialogWatcher::Press(dialog, IDCANCEL); break;
    case Gesture::EscapeKey: {
        HWND target = GetDlgItem(dialog, IDCANCEL);
        PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageA(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
        break;
    }
    case Gesture::CloseBox: PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    }
}

// The user cancels while the job waits for a disk that does not open: each of the job's
// one-second waits takes 100 ms of real time here, so that the user acts during the wait
// and the dialog has time to take the gesture before the next attempt, also on a busy machine.
TEST(DiskDialog, CancelWhileWaitingForTheDiskStopsTheJobWithoutAMessage)
{
    for (Gesture gesture : {Gesture::CancelButton, Gesture::EscapeKey, Gesture::CloseBox}) {
        SCOPED_TRACE(int(gesture));
        DiskHost host;
        host.clock().SetRealSleepCap(100);
        host.MakeDisk(64);
        UsbDiskFaults never;
        never.initFailures = 1000;
        host.disk().SetFaults(never);
        std::string p1 = host.AddFile("one.img", PatternBytes(8192, 1));
        DiskCall call = host.Call(1);
        call.image1 = p1.c_str();
        std::atomic<int> initsAtCancel{-1};
        DWORD cancelledAt = 0;
        std::string firstCaption, filename;
        std::thread user([&] {
            HWND dialog = host.watcher().WaitForJobDialog();
            if (!dialog)
                return;
            firstCaption = DialogWatcher::WindowText(dialog);
            filename = DialogWatcher::ControlText(dialog, IDC_FILENAME);
            while (InitCount(host) < 3)
                Sleep(5);
            initsAtCancel = InitCount(host);
            cancelledAt = GetTickCount();
            Deliver(dialog, gesture);
        });
        EXPECT_EQ(1, host.Run(call));
        const DWORD ended = GetTickCount();
        user.join();
        EXPECT_LT(ended - cancelledAt, 1500u) << "the job went on waiting after the cancel";
        EXPECT_TRUE(host.DiskWrites().empty()) << Joined(host.DiskCallLines());
        EXPECT_EQ("Writer Dialog", firstCaption);
        EXPECT_EQ("", filename);
        EXPECT_TRUE(host.Boxes().empty()) << host.Boxes()[0].text;
        int inits = InitCount(host);
        EXPECT_LT(inits, 20);
        EXPECT_LE(inits, initsAtCancel + 2) << "the worker stops at its next check";
        host.window().Pump(50);
        EXPECT_TRUE(host.window().messages().empty());
    }
}

// A worker held inside one of its posts to the dialog until released.
class HoldAt {
public:
    HoldAt(DiskHost& host, WPARAM transferred, LPARAM total)
    {
        host.posts().OnFirst(
            [=](const PostCall& p) {
                return p.message == WM_DOWNLOAD_STATUS && p.wParam == transferred && p.lParam == total;
            },
            [this](const PostCall&) {
                SetEvent(m_held.Get());
                WaitForSingleObject(m_release.Get(), 20000);
            });
    }
    ~HoldAt()
    {
        SetEvent(m_release.Get());
    }
    HoldAt(const HoldAt&) = delete;
    HoldAt& operator=(const HoldAt&) = delete;
    bool WaitHeld() { return WaitForSingleObject(m_held.Get(), 20000) == WAIT_OBJECT_0; }
    void Release() { SetEvent(m_release.Get()); }

private:
    CHandle m_held{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    CHandle m_release{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
};

struct Counters {
    std::string caption, file, total, transferred, remain;
    bool operator==(const Counters&) const = default;
};

Counters Read(HWND dialog)
{
    return {DialogWatcher::WindowText(dialog), DialogWatcher::ControlText(dialog, IDC_FILENAME),
            DialogWatcher::ControlText(dialog, IDC_TOTAL), DialogWatcher::ControlText(dialog, IDC_TRANSFERRED),
            DialogWatcher::ControlText(dialog, IDC_REMAIN)};
}

std::string Show(const Counters& c)
{
    return c.caption + " | " + c.file + " | " + c.total + " | " + c.transferred + " | " + c.remain;
}

// The bar as the control should draw it: the filled part, the empty part, and the
// percentage centred across both in the colours of the other part.
std::vector<COLORREF> ExpectedBar(int width, int height, int percent)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, width, height};
    int edge = int(width * (percent / 100.0));
    RECT filled = {0, 0, edge, height}, empty = {edge, 0, width, height};
    HBRUSH bar = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT)), back = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    FillRect(dc, &filled, bar);
    FillRect(dc, &empty, back);
    char text[16];
    wsprintfA(text, "%d%%", percent);
    SetBkMode(dc, TRANSPARENT);
    HRGN left = CreateRectRgnIndirect(&filled), right = CreateRectRgnIndirect(&empty);
    SelectClipRgn(dc, left);
    SetTextColor(dc, GetSysColor(COLOR_WINDOW));
    DrawTextA(dc, text, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectClipRgn(dc, right);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    DrawTextA(dc, text, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectClipRgn(dc, nullptr);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    DeleteObject(left);
    DeleteObject(right);
    DeleteObject(bar);
    DeleteObject(back);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

std::vector<COLORREF> DrawnBar(HWND control, int width, int height)
{
    HDC window = GetDC(control);
    HDC dc = CreateCompatibleDC(window);
    HBITMAP bitmap = CreateCompatibleBitmap(window, width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, width, height, window, 0, 0, SRCCOPY);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(control, window);
    return pixels;
}

// Counters and bar while the second of three blocks of a file is being written.
TEST(DiskDialog, CountersCaptionAndBarShowTheBlockJustVerified)
{
    struct Case {
        WPARAM transferred;
        LPARAM total;
        Counters shown;
        int percent;
    };
    const Case cases[] = {
        // The first post of a file comes with the waiting text.
        {0, 12288, {"Downloading file...", "Wait USB disk to download two.img ...", "12288", "0", "12288"}, 0},
        {4096, 12288, {"Downloading file...", "two.img", "12288", "4096", "8192"}, 33},
        {8192, 12288, {"Downloading file...", "two.img", "12288", "8192", "4096"}, 66},
        {4096, 4096, {"Downloading file...", "one.img", "4096", "4096", "0"}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.transferred) + "/" + std::to_string(c.total));
        DiskHost host;
        host.MakeDisk(4096);
        std::string p1 = host.AddFile("one.img", PatternBytes(4096, 1));
        std::string p2 = host.AddFile("two.img", PatternBytes(12288, 2));
        DiskCall call = host.Call(1);
        call.image1 = p1.c_str();
        call.image2 = p2.c_str();
        call.image2Offset = 1048576;
        call.image2Length = 12288;
        HoldAt hold(host, c.transferred, c.total);
        Counters seen;
        bool barMatches = false;
        std::thread user([&] {
            if (!hold.WaitHeld())
                return;
            HWND dialog = host.watcher().WaitForJobDialog();
            DWORD start = GetTickCount();
            do {
                seen = Read(dialog);
                Sleep(10);
            } while (!(seen == c.shown) && GetTickCount() - start < 3000);
            HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
            RECT rc;
            GetClientRect(bar, &rc);
            std::vector<COLORREF> expected = ExpectedBar(rc.right, rc.bottom, c.percent);
            do {
                barMatches = DrawnBar(bar, rc.right, rc.bottom) == expected;
                Sleep(10);
            } while (!barMatches && GetTickCount() - start < 3000);
            hold.Release();
        });
        EXPECT_EQ(0, host.Run(call));
        user.join();
        EXPECT_EQ(Show(c.shown), Show(seen));
        EXPECT_TRUE(barMatches) << "the bar shows " << c.percent << "% as drawn";
    }
}

// The OK command (the Enter key) while the worker runs: the dialog waits for it, also
// while the worker changes the caption and shows a box, then closes with IDOK.
TEST(DiskDialog, TheOkCommandWaitsForTheWorkerAndReturnsTheJobsResult)
{
    struct Case {
        const char* name;
        DWORD failWriteSector;
        int result;
        size_t boxes;
    };
    for (const Case& c : {Case{"succeeds", USBDISK_NO_SECTOR, 0, 0}, Case{"fails in the second image", 2048, 1, 1}}) {
        SCOPED_TRACE(c.name);
        DiskHost host;
        host.MakeDisk(4096);
        UsbDiskFaults f;
        f.failWriteSector = c.failWriteSector;
        host.disk().SetFaults(f);
        host.watcher().AnswerAllBoxes(IDOK);
        std::vector<uint8_t> two = PatternBytes(12288, 2);
        std::string p1 = host.AddFile("one.img", PatternBytes(4096, 1));
        std::string p2 = host.AddFile("two.img", two);
        DiskCall call = host.Call(1);
        call.image1 = p1.c_str();
        call.image2 = p2.c_str();
        call.image2Offset = 1048576;
        call.image2Length = 12288;
        HoldAt hold(host, 0, 4096);
        bool stayedOpen = false;
        std::thread user([&] {
            if (!hold.WaitHeld())
                return;
            HWND dialog = host.watcher().WaitForJobDialog();
            DialogWatcher::Press(dialog, IDOK);
            Sleep(200);
            stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
            hold.Release();
        });
        EXPECT_EQ(c.result, host.Run(call));
        user.join();
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(c.boxes, host.Boxes().size());
        if (c.result == 0) {
            std::vector<uint8_t> disk = host.DiskBytes();
            EXPECT_TRUE(std::equal(two.begin(), two.end(), disk.begin() + 1048576)) << "the job was not cancelled";
        }
    }
}

// While a modal job shows its failure, its dialog carries the download caption.
TEST(DiskDialog, AFailureBoxIsShownOverTheDownloadingDialog)
{
    DiskHost host;
    host.MakeDisk(64);
    UsbDiskFaults f;
    f.corruptReadSector = 3;
    host.disk().SetFaults(f);
    std::string p1 = host.AddFile("one.img", PatternBytes(8192, 1));
    DiskCall call = host.Call(1);
    call.image1 = p1.c_str();
    call.notify = nullptr;
    std::string caption;
    std::thread user([&] {
        HWND box = host.watcher().WaitFor("Error");
        if (!box)
            return;
        caption = DialogWatcher::WindowText(GetWindow(box, GW_OWNER));
        DialogWatcher::Press(box, IDOK);
    });
    EXPECT_EQ(1, host.Run(call));
    user.join();
    EXPECT_EQ("Downloading file...", caption);
}

// Cancel that arrives after the worker's last action but before its closing request is
// handled: the job succeeded, yet the user cancelled, and the call returns 1.
class CancelBeforeClose {
public:
    explicit CancelBeforeClose(HMODULE module)
        : m_patch(module, "USER32.dll", "PostMessageA", reinterpret_cast<const void*>(&CancelBeforeClose::OnPost))
    {
        s_self = this;
    }
    ~CancelBeforeClose() { s_self = nullptr; }
    CancelBeforeClose(const CancelBeforeClose&) = delete;
    CancelBeforeClose& operator=(const CancelBeforeClose&) = delete;

private:
    using PostFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
    static BOOL WINAPI OnPost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        PostFn next = s_self->m_patch.original_as<PostFn>();
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
            next(hwnd, WM_COMMAND, IDCANCEL, 0);
        return next(hwnd, message, wParam, lParam);
    }
    static inline CancelBeforeClose* s_self = nullptr;
    ImportPatch m_patch;
};

TEST(DiskDialog, CancelAfterTheWorkerEndedStillReturnsOne)
{
    DiskHost host;
    CancelBeforeClose cancel(host.dll().module());
    host.MakeDisk(64);
    std::vector<uint8_t> one = PatternBytes(8192, 1);
    std::string p1 = host.AddFile("one.img", one);
    DiskCall call = host.Call(1);
    call.image1 = p1.c_str();
    EXPECT_EQ(1, host.Run(call));
    std::vector<uint8_t> disk = host.DiskBytes();
    EXPECT_TRUE(std::equal(one.begin(), one.end(), disk.begin())) << "the job itself succeeded";
    EXPECT_TRUE(host.Boxes().empty());
}

}  // namespace
