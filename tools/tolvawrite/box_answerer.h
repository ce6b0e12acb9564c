// Answers the message boxes that TolvaWriter.dll shows, in its place: a modeless upload
// shows "Upload success ..." after its last status message and its worker waits until the
// box is closed, which nobody would do in a script. Patched at the DLL's import of
// MessageBoxA: each box is answered with its first button at once, and its caption and
// text are queued for the tool to print, with a notice posted to the tool's window.
#pragma once
#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "import_patch.h"

class BoxAnswerer {
public:
    // Posts `notice` to `window` after queueing each box.
    BoxAnswerer(HMODULE dll, HWND window, UINT notice);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    bool active() const { return m_patch && m_patch->active(); }
    // The boxes answered since the last call, as "caption: text", oldest first.
    std::deque<std::string> Take();

private:
    static int WINAPI Replacement(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

    std::unique_ptr<ImportPatch> m_patch;
    HWND m_window;  // the tool's window; not owned
    UINT m_notice;
    std::mutex m_lock;
    std::deque<std::string> m_boxes;
};
