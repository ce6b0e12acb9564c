// Modal jobs: the dialog with its caption and counters, the boxes and their owners, the
// result through OnOK or OnCancel, and nothing posted to the host's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "device_job_env.h"
#include "harness/temp_dir.h"

namespace {

constexpr int IDC_FILENAME = 1009;
constexpr int IDC_TOTAL = 1010;
constexpr int IDC_TRANSFERRED = 1011;
constexpr int IDC_REMAIN = 1012;

// The progress the worker posted to its own dialog, as (transferred, total).
std::vector<std::pair<WPARAM, LPARAM>> DialogProgress(const DeviceJobEnv& env, LPARAM total)
{
    std::vector<std::pair<WPARAM, LPARAM>> out;
    for (const PostCall& call : env.posts.calls())
        if (call.message == WM_DOWNLOAD_STATUS && call.hwnd != env.host.hwnd() && call.lParam == total)
            out.emplace_back(call.wParam, call.lParam);
    return out;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 5000)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

// A successful write returns 0 through OnOK; the verify after it shows its box on the
// dialog, whose counters then show the whole file.
TEST(DeviceJobModal, WriteThenVerifySucceed)
{
    DeviceJobEnv env;
    std::vector<uint8_t> image = PatternBytes(10000, 111);
    JobArgs args;
    args.image1 = env.File("image1.bin", image);
    args.sectors1 = 20;
    EXPECT_EQ(env.Write(args, 1), 0);
    EXPECT_TRUE(env.boxes.calls().empty());
    EXPECT_EQ(env.device.Area(1, 0, 10000), image);
    auto progress = DialogProgress(env, 10000);
    EXPECT_EQ(progress, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 10000}, {0, 10000}, {4096, 10000},
                                                                 {8192, 10000}, {10000, 10000}}));
    auto calls = env.posts.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(calls.back().wParam, static_cast<WPARAM>(IDOK));
    EXPECT_TRUE(env.posts.statuses().empty()) << "nothing reaches the host in modal use";

    std::string caption, fileName, total, transferred, remain;
    HWND boxOwner = nullptr;
    std::thread user([&] {
        HWND box = env.watcher.WaitFor("Success");
        HWND dialog = env.watcher.WaitForJobDialog(100);
        boxOwner = GetWindow(box, GW_OWNER);
        WaitUntil([&] { return DialogWatcher::ControlText(dialog, IDC_REMAIN) == "0"; });
        caption = DialogWatcher::WindowText(dialog);
        fileName = DialogWatcher::ControlText(dialog, IDC_FILENAME);
        total = DialogWatcher::ControlText(dialog, IDC_TOTAL);
        transferred = DialogWatcher::ControlText(dialog, IDC_TRANSFERRED);
        remain = DialogWatcher::ControlText(dialog, IDC_REMAIN);
        DialogWatcher::Press(box, IDOK);
    });
    args.mode = MODE_VERIFY;
    EXPECT_EQ(env.Write(args, 1), 0);
    user.join();
    EXPECT_EQ(caption, "Verifying file...");
    EXPECT_EQ(fileName, "Verifying ...");
    EXPECT_EQ(total, "10000");
    EXPECT_EQ(transferred, "10000");
    EXPECT_EQ(remain, "0");
    auto boxes = env.boxes.calls();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Verify success...");
    EXPECT_EQ(boxes[0].caption, "Success");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_NE(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].owner, boxOwner) << "owned by the job dialog";
}

// The Cancel button ends a modal job with 1, wherever the job is; a cancelled step
// shows no box.
TEST(DeviceJobModal, CancelButton)
{
    const struct {
        const char* name;
        bool present;
        LPARAM total;          // the request comes with the first progress post of this file ...
        WPARAM transferred;    // ... at this count
        size_t written;        // bytes of the image on the device afterwards
    } cases[] = {
        {"while searching for the device", false, BOOT_SIZE, 0, 0},
        {"during the first image", true, 10000, 4096, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceJobEnv env;
        if (!c.present)
            env.device.SetVolume('E', VolumeKind::Absent);
        env.device.WriteArea(1, 0, std::vector<uint8_t>(16384, 0xEE));
        std::vector<uint8_t> image = PatternBytes(10000, 121);
        JobArgs args;
        args.image1 = env.File("image1.bin", image);
        args.sectors1 = 20;
        LPARAM total = c.total;
        WPARAM transferred = c.transferred;
        HWND host = env.host.hwnd();
        env.posts.OnFirst(
            [=](const PostCall& call) {
                return call.hwnd != host && call.message == WM_DOWNLOAD_STATUS && call.lParam == total &&
                       call.wParam == transferred;
            },
            [](const PostCall& call) {
                DialogWatcher::Press(call.hwnd, IDCANCEL);
                Sleep(1000);  // real time: the dialog's thread takes the click, also on a busy machine
            });
        EXPECT_EQ(env.Write(args, 1), 1);
        EXPECT_TRUE(env.boxes.calls().empty());
        EXPECT_EQ(env.device.Area(1, 0, static_cast<uint32_t>(c.written)),
                  std::vector<uint8_t>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.written)));
        EXPECT_EQ(env.device.Area(1, c.written, 16), std::vector<uint8_t>(16, 0xEE));
        auto sleeps = env.clock.sleeps();
        EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1000u), c.present ? 2 : 0);
    }
}

// No device for the boot loader: the reason in a box owned by the dialog, and the dialog
// stays open until the user closes it.
TEST(DeviceJobModal, DeviceNotFoundLeavesTheDialogOpen)
{
    DeviceJobEnv env;
    env.device.SetVolume('E', VolumeKind::Absent);
    JobArgs args;
    args.image1 = env.File("image1.bin", PatternBytes(1000, 1));
    args.sectors1 = 2;
    bool openAfterBox = false;
    HWND dialog = nullptr;
    std::thread user([&] {
        HWND box = env.watcher.WaitFor("Error");
        dialog = env.watcher.WaitForJobDialog(100);
        DialogWatcher::Press(box, IDOK);
        WaitUntil([&] { return !IsWindow(box); });
        Sleep(300);
        openAfterBox = IsWindow(dialog) && IsWindowVisible(dialog);
        DialogWatcher::Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(env.Write(args, 1), 1);
    user.join();
    EXPECT_TRUE(openAfterBox);
    auto boxes = env.boxes.calls();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "USB device open failed.");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(boxes[0].owner, dialog);
    EXPECT_TRUE(env.posts.statuses().empty());
}

// Upload failures in a modal job: the reason in a box, the dialog closes, the result is 1.
TEST(DeviceJobModal, UploadFailureClosesWithOne)
{
    DeviceJobEnv env;
    JobArgs write;
    write.image1 = env.File("image1.bin", PatternBytes(3000, 1));
    write.sectors1 = 6;
    EXPECT_EQ(env.Write(write, 1), 0);
    env.watcher.PressOn("Error", IDOK);
    JobArgs upload = write;
    upload.mode = MODE_UPLOAD;
    upload.ubp = env.Path("no-such-folder\\up1.bin");  // the output file cannot be created
    EXPECT_EQ(env.Write(upload, 1), 1);
    auto boxes = env.boxes.calls();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Upload to be failed.");
    EXPECT_EQ(boxes[0].caption, "Error");
}

}  // namespace
