#include "status_window.h"

#include <cstring>

#include "TolvaWriter.h"

namespace {

constexpr char kClassName[] = "TolvaWriteStatus";
// The DLL's status text buffer holds 512 bytes with its terminating zero.
constexpr size_t kStatusTextSize = 512;

}  // namespace

void StatusWindow::RegisterClassOnce()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &StatusWindow::WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
}

StatusWindow::StatusWindow()
{
    RegisterClassOnce();
    m_hwnd = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), this);
}

StatusWindow::~StatusWindow()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

LRESULT CALLBACK StatusWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<StatusWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    StatusSink* sink = self ? self->m_sink : nullptr;
    if (!sink)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_DOWNLOAD_STATUS: sink->OnStatus(StatusText(wParam), lParam); return 0;
    case WM_TOOL_CANCEL: sink->OnCancelRequest(static_cast<CancelNotice>(wParam)); return 0;
    case WM_TOOL_BOXES: sink->OnBoxes(); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void PumpWaitingMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

std::string StatusText(WPARAM wParam)
{
    const char* text = reinterpret_cast<const char*>(wParam);
    return text ? std::string(text, strnlen(text, kStatusTextSize - 1)) : std::string();
}
