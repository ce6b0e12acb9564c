#include "console_cancel.h"

#include "status_window.h"

#include <atomic>

namespace {

std::atomic<HWND> g_window{nullptr};  // the tool's window; not owned
std::atomic<int> g_presses{0};

}  // namespace

ConsoleCancel::ConsoleCancel(HWND window)
{
    g_window = window;
    SetConsoleCtrlHandler(&Handler, TRUE);
}

ConsoleCancel::~ConsoleCancel()
{
    SetConsoleCtrlHandler(&Handler, FALSE);
    g_window = nullptr;
}

bool ConsoleCancel::Requested() const { return g_presses > 0; }

BOOL WINAPI ConsoleCancel::Handler(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    if (g_presses++ > 0)
        return FALSE;
    PostMessageA(g_window, WM_TOOL_CANCEL, 0, 0);
    return TRUE;
}
