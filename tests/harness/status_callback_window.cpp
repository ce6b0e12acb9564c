/*
 * Creates a window whose procedure passes status messages to the stored handler, on the thread
 * that created the window and pumps its messages. Everything else gets default handling.
 */
#include "harness/status_callback_window.h"

#include "TolvaWriter.h"

StatusCallbackWindow::StatusCallbackWindow(Handler handler) : m_handler(std::move(handler))
{
    // The static initializer registers the class once per process; later windows reuse it.
    static ATOM registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &StatusCallbackWindow::WindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TolvaStatusCallbackHost";
        return RegisterClassA(&wc);
    }();
    (void)registered;
    m_hwnd = CreateWindowA("TolvaStatusCallbackHost", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), this);
}

StatusCallbackWindow::~StatusCallbackWindow()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

LRESULT CALLBACK StatusCallbackWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // CreateWindowA's last argument arrives here. Messages sent before WM_NCCREATE find no
        // object and take the default path.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<StatusCallbackWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self && message == WM_DOWNLOAD_STATUS) {
        self->m_handler(wParam, lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
