// The tool's message-only window: it receives WM_DOWNLOAD_STATUS from modeless jobs, the
// console's cancel request and the notices of answered message boxes, on the thread that
// created it, and hands them to a sink.
#pragma once
#include <windows.h>

#include <string>

#include "status_capture.h"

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
    ~StatusWindow();
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

    HWND hwnd() const { return m_hwnd; }
    void SetSink(StatusSink* sink) { m_sink = sink; }
    // Where the texts of the status messages are kept as posted; without it they are read
    // from the DLL's buffer on arrival.
    void SetCapture(StatusCapture* capture) { m_capture = capture; }

private:
    static void RegisterClassOnce();
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;        // owned
    StatusSink* m_sink = nullptr; // not owned
    StatusCapture* m_capture = nullptr;  // not owned
};

// Dispatches every message waiting for this thread.
void PumpWaitingMessages();
