// A host's window that hands each WM_DOWNLOAD_STATUS, as it is handled, to a function
// of the test: for hosts that read WPARAM late, or act inside the handler.
#pragma once
#include <windows.h>

#include <functional>

class StatusCallbackWindow {
public:
    using Handler = std::function<void(WPARAM, LPARAM)>;

    explicit StatusCallbackWindow(Handler handler);
    ~StatusCallbackWindow();
    StatusCallbackWindow(const StatusCallbackWindow&) = delete;
    StatusCallbackWindow& operator=(const StatusCallbackWindow&) = delete;

    HWND hwnd() const { return m_hwnd; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    Handler m_handler;
    HWND m_hwnd = nullptr;  // owned
};
