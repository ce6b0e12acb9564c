#include "harness/dialog_watcher.h"

#include <algorithm>

#include "framework/lock.h"

namespace {
constexpr int kMessageBoxTextId = 0xFFFF;
constexpr int kProgressBarId = 1013;

BOOL CALLBACK CollectDialog(HWND hwnd, LPARAM out)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[16] = {};
    GetClassNameA(hwnd, cls, sizeof(cls));
    // EnumWindows walks the top-level windows of other processes too, hence the process check. A
    // class name cut to 15 characters cannot equal "#32770" by accident.
    if (pid == GetCurrentProcessId() && lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(hwnd))
        reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
    return TRUE;
}
}  // namespace

// m_thread is the last member declared, so the lock, the lists and the stop flag exist before Run
// uses them.
DialogWatcher::DialogWatcher() : m_thread([this] { Run(); }) {}

DialogWatcher::~DialogWatcher()
{
    {
        CLock guard(m_lock);
        m_stop = true;
    }
    m_thread.join();
}

void DialogWatcher::PressOn(const std::string& caption, int buttonId, const std::string& textPart)
{
    CLock guard(m_lock);
    m_rules.push_back({caption, textPart, buttonId, false});
}

void DialogWatcher::AnswerAllBoxes(int buttonId)
{
    CLock guard(m_lock);
    m_rules.push_back({"", "", buttonId, true});
}

void DialogWatcher::ClearRules()
{
    CLock guard(m_lock);
    m_rules.clear();
}

std::vector<SeenDialog> DialogWatcher::seen() const
{
    CLock guard(m_lock);
    return m_seen;
}

std::vector<SeenDialog> DialogWatcher::boxes() const
{
    std::vector<SeenDialog> out;
    for (const auto& d : seen())
        if (!d.isJobDialog)
            out.push_back(d);
    return out;
}

std::string DialogWatcher::WindowText(HWND hwnd)
{
    if (!hwnd)
        return "";
    wchar_t wide[1024] = {};
    int n = InternalGetWindowText(hwnd, wide, 1024);
    char text[2048] = {};
    // The length n leaves out the terminator, so the conversion writes none; the zeroed buffer and
    // its spared last byte supply it.
    WideCharToMultiByte(CP_ACP, 0, wide, n, text, sizeof(text) - 1, nullptr, nullptr);
    return text;
}

void DialogWatcher::Press(HWND dialog, int buttonId)
{
    // Posting returns at once, so the caller does not wait for the dialog's handler.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, buttonId)));
}

std::vector<HWND> DialogWatcher::OpenDialogs()
{
    std::vector<HWND> found;
    EnumWindows(&CollectDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND DialogWatcher::WaitFor(const std::string& caption, DWORD timeoutMs, bool jobDialog) const
{
    DWORD start = GetTickCount();
    do {
        for (HWND hwnd : OpenDialogs()) {
            bool isJob = GetDlgItem(hwnd, kProgressBarId) != nullptr;
            if (jobDialog && !isJob)
                continue;
            if (caption.empty() || WindowText(hwnd) == caption)
                return hwnd;
        }
        // The first look comes before any timeout check, so a timeout of 0 still finds an open
        // dialog. The unsigned difference survives a tick wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        Sleep(10);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

void DialogWatcher::Run()
{
    for (;;) {
        {
            CLock guard(m_lock);
            if (m_stop)
                return;
        }
        Scan();
        Sleep(10);
    }
}

void DialogWatcher::Scan()
{
    for (HWND hwnd : OpenDialogs()) {
        // A box is shown once its caption and text are set; caught earlier, it would be
        // recorded twice, once without them.
        if (!IsWindowVisible(hwnd))
            continue;
        SeenDialog d = {hwnd, GetWindow(hwnd, GW_OWNER), WindowText(hwnd), ControlText(hwnd, kMessageBoxTextId),
                        GetDlgItem(hwnd, kProgressBarId) != nullptr};
        CLock guard(m_lock);
        auto same = [&](const SeenDialog& s) { return s.hwnd == hwnd && s.caption == d.caption && s.text == d.text; };
        if (std::none_of(m_seen.begin(), m_seen.end(), same))
            m_seen.push_back(d);
        if (std::find(m_pressed.begin(), m_pressed.end(), hwnd) != m_pressed.end())
            continue;
        for (const Rule& rule : m_rules) {
            bool match = rule.anyBox ? !d.isJobDialog
                                     : (d.caption == rule.caption &&
                                        (rule.textPart.empty() || d.text.find(rule.textPart) != std::string::npos));
            if (match) {
                Press(hwnd, rule.buttonId);
                m_pressed.push_back(hwnd);
                break;
            }
        }
    }
}
