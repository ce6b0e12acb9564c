// The tool's message-only window: it receives WM_DOWNLOAD_STATUS from modeless jobs, the
// console's cancel request and the notices of answered message boxes, on the thread that
// created it, and hands them to a sink.
#pragma once
#include <windows.h>

#include <string>

#include "host_window.h"
#include "post_log.h"

constexpr UINT WM_TOOL_CANCEL = WM_APP + 1;  // Ctrl+C or Ctrl+Break on the console
constexpr UINT WM_TOOL_BOXES = WM_APP + 2;   // a message box of the DLL was answered

class StatusSink {
public:
    virtual void OnStatus(const std::string& text, LPARAM code) = 0;
    virtual void OnCancelRequest() = 0;
    virtual void OnBoxes() = 0;

protected:
    ~StatusSink() = default;
};

class StatusWindow {
public:
    StatusWindow();
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

    HWND hwnd() const { return m_window.hwnd(); }
    void SetSink(StatusSink* sink) { m_sink = sink; }
    // Where the texts of the status messages are kept as posted (the DLL has one status
    // buffer, so a message read after the next one was posted shows the later text);
    // without it they are read from the DLL's buffer on arrival.
    void SetCapture(PostLog* capture) { m_capture = capture; }

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HostWindow m_window;
    StatusSink* m_sink = nullptr;   // not owned
    PostLog* m_capture = nullptr;   // not owned
};
