// Watches this process's dialogs (class #32770: the job dialog and message boxes) from
// a thread of its own, as a user would see them: records each one as it appears, with
// its caption, text and owner, and presses buttons by rule.
#pragma once
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/lock.h"

struct SeenDialog {
    HWND hwnd;
    HWND owner;
    std::string caption;
    std::string text;  // a message box's text (its static 0xFFFF), empty for other dialogs
    bool isJobDialog;  // has the progress bar IDC_PROGRESS
};

class DialogWatcher {
public:
    DialogWatcher();
    ~DialogWatcher();
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;

    // When a visible dialog with this caption (and, if given, a text containing
    // `textPart`) appears, press `buttonId` once (IDOK, IDCANCEL, ...).
    void PressOn(const std::string& caption, int buttonId, const std::string& textPart = "");
    // Every message box (any caption, not the job dialog) is answered with its button `buttonId`.
    void AnswerAllBoxes(int buttonId);
    // Drops every rule: from now on dialogs stay open until the test presses their buttons.
    void ClearRules();

    // Every dialog seen so far, in the order in which they appeared.
    std::vector<SeenDialog> seen() const;
    // The message boxes seen so far (dialogs other than the job dialog).
    std::vector<SeenDialog> boxes() const;

    // Waits until a visible dialog matching caption (empty: any) is open; null on timeout.
    HWND WaitFor(const std::string& caption, DWORD timeoutMs = 20000, bool jobDialog = false) const;
    HWND WaitForJobDialog(DWORD timeoutMs = 20000) const { return WaitFor("", timeoutMs, true); }

    // The text of a window without sending it a message (safe while its thread is busy).
    static std::string WindowText(HWND hwnd);
    static std::string ControlText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }
    // Posts a button click to a dialog.
    static void Press(HWND dialog, int buttonId);

private:
    struct Rule {
        std::string caption;
        std::string textPart;
        int buttonId;
        bool anyBox;
    };
    void Run();
    void Scan();
    static std::vector<HWND> OpenDialogs();

    mutable CCriticalSection m_lock;
    std::vector<SeenDialog> m_seen;
    std::vector<HWND> m_pressed;
    std::vector<Rule> m_rules;
    bool m_stop = false;
    std::thread m_thread;
};
