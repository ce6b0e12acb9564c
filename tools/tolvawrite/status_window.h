// The tool's message-only window: it receives WM_DOWNLOAD_STATUS from modeless jobs, the
// console's cancel request and the notices of answered message boxes, on the thread that
// created it, and hands them to a sink.
#pragma once
#include <windows.h>

#include <string>


constexpr UINT WM_TOOL_CANCEL = WM_APP + 1;  // Ctrl+C or Ctrl+Break on the console; WPARAM a CancelNotice
constexpr UINT WM_TOOL_BOXES = WM_APP + 2;   // a message box of the DLL was answered

// What a Ctrl+C did, told on the tool's thread (the console's handler acts on its own).
enum CancelNotice : WPARAM {
    CANCEL_JOB = 0,          // the running job is being stopped
    STOP_AFTER_DEVICE = 1,   // a loop ends once the current device is done
};

class StatusSink {
public:
    virtual void OnStatus(const std::string& text, LPARAM code) = 0;
    virtual void OnCancelRequest(CancelNotice notice) = 0;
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

private:
    static void RegisterClassOnce();
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;        // owned
    StatusSink* m_sink = nullptr; // not owned
};

// Dispatches every message waiting for this thread.
void PumpWaitingMessages();

// The status text behind a WM_DOWNLOAD_STATUS WPARAM, bounded by the DLL's 512-byte buffer.
std::string StatusText(WPARAM wParam);
