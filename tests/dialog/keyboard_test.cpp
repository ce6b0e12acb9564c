// The running modal job dialog driven by real keystrokes, typed through the system's
// input queue into the active window, as a user at the keyboard would: Enter waits for
// the worker and ends with IDOK; Esc and Alt+F4 cancel. The program runs alone, since
// typed keys go to whichever window is active on the shared display.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "harness/dialog_watcher.h"
#include "harness/watchdog.h"
#include "scripted_job.h"

namespace {

// Presses the keys in order and releases them in reverse order.
UINT Type(const std::vector<WORD>& keys)
{
    std::vector<INPUT> input;
    for (WORD vk : keys) {
        INPUT down = {};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = vk;
        input.push_back(down);
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        INPUT up = {};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *it;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        input.push_back(up);
    }
    return SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

// Brings the dialog to the front and waits until its thread has it active with the
// keyboard focus inside it, so that typed keys reach it.
bool MakeActive(HWND dialog)
{
    DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
    for (int i = 0; i < 200; ++i) {
        SetForegroundWindow(dialog);
        GUITHREADINFO info = {};
        info.cbSize = sizeof(info);
        if (GetForegroundWindow() == dialog && GetGUIThreadInfo(thread, &info) && info.hwndActive == dialog &&
            info.hwndFocus && IsChild(dialog, info.hwndFocus))
            return true;
        Sleep(10);
    }
    return false;
}

struct Keystroke {
    const char* name;
    std::vector<WORD> keys;
    INT_PTR result;
    bool cancels;
};

class DialogKeyboard : public testing::TestWithParam<Keystroke> {};

TEST_P(DialogKeyboard, EndsTheRunningJobAsTheKeySays)
{
    const Keystroke& k = GetParam();
    ScriptedJob job;
    job.m_bModal = TRUE;
    bool openWhileWaited = false;
    job.script = [&](ScriptedJob& j) {
        if (j.WaitReleaseOrCancel())
            return;  // cancelled: ends without its closing request
        Sleep(200);  // OnOK has been entered and waits
        openWhileWaited = IsWindow(j.hwnd()) && IsWindowVisible(j.hwnd());
        j.m_nResult = 0;
        j.RequestClose();
    };
    Watchdog dog("the job dialog to end after a keystroke");
    std::thread user([&] {
        DialogWatcher finder;
        HWND dialog = finder.WaitForJobDialog();
        ASSERT_NE(dialog, nullptr) << "the job dialog never appeared";
        ASSERT_TRUE(job.started.Wait());
        bool active = MakeActive(dialog);
        EXPECT_TRUE(active) << "the job dialog could not be made the active window";
        if (active) {
            EXPECT_EQ(Type(k.keys), 2 * k.keys.size());
        }
        HANDLE entered[] = {job.okEntered.handle(), job.cancelEntered.handle()};
        if (!active || WaitForMultipleObjects(2, entered, FALSE, 5000) == WAIT_TIMEOUT) {
            ADD_FAILURE() << "the keystroke ended nothing";
            DialogWatcher::Press(dialog, IDCANCEL);
        }
        if (!k.cancels)
            job.release.Set();  // the worker ends on its own, later than the key
    });
    INT_PTR result = job.DoModal();
    user.join();
    EXPECT_EQ(result, k.result);
    EXPECT_EQ(job.CancelRequested(), k.cancels);
    EXPECT_TRUE(job.workerEnded) << "the dialog ended before its worker";
    if (!k.cancels) {
        EXPECT_TRUE(openWhileWaited) << "the dialog closed before its worker had ended";
        EXPECT_EQ(job.m_nResult, 0);
    }
}

const Keystroke kKeystrokes[] = {
    {"Enter", {VK_RETURN}, IDOK, false},
    {"Esc", {VK_ESCAPE}, IDCANCEL, true},
    {"AltF4", {VK_MENU, VK_F4}, IDCANCEL, true},
};
INSTANTIATE_TEST_SUITE_P(Keys, DialogKeyboard, testing::ValuesIn(kKeystrokes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
