// The tool's message-only window: it receives WM_DOWNLOAD_STATUS from modeless jobs, the
// console's cancel notices and the notices of answered message boxes, on the thread that
// created it, and hands them to a sink. Each status text is read on arrival: the DLL
// keeps every message's text until later ones have moved on far.
#pragma once
#include <windows.h>

#include <string>

#include "host_window.h"
#include "status_sink.h"

constexpr UINT WM_TOOL_CANCEL = WM_APP + 1;  // Ctrl+C or Ctrl+Break on the console; WPARAM a CancelNotice
constexpr UINT WM_TOOL_BOXES = WM_APP + 2;   // a message box of the DLL was answered

class StatusWindow {
public:
    StatusWindow();
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

    HWND hwnd() const { return m_window.hwnd(); }
    void SetSink(StatusSink* sink) { m_sink = sink; }

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HostWindow m_window;
    StatusSink* m_sink = nullptr;  // not owned
};
