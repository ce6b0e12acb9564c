// Keeps each status text as it was when the DLL posted it. The DLL has one status buffer
// and every message points at it, so a message read after the next one was posted shows
// the later text: a failure's reason, followed at once by "Write fail.", would be lost.
// Patched at the DLL's import of PostMessageA: a WM_DOWNLOAD_STATUS to the tool's window
// has its text copied, in posting order, before it is posted.
#pragma once
#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "import_patch.h"

class StatusCapture {
public:
    StatusCapture(HMODULE dll, HWND window);
    ~StatusCapture();
    StatusCapture(const StatusCapture&) = delete;
    StatusCapture& operator=(const StatusCapture&) = delete;

    bool active() const { return m_patch && m_patch->active(); }
    // The text of the oldest captured message not yet taken; false when none is waiting.
    bool Take(std::string& text);

private:
    static BOOL WINAPI Replacement(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<ImportPatch> m_patch;
    HWND m_window;  // the tool's window; not owned
    std::mutex m_lock;
    std::deque<std::string> m_texts;
};

// The status text behind a WM_DOWNLOAD_STATUS WPARAM, bounded by the DLL's 512-byte buffer.
std::string StatusText(WPARAM wParam);
