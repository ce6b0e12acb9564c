/*
 * Sorts the window's messages and passes the tool's own three kinds to the sink; other messages,
 * and all of them while no sink is set, are answered with false.
 */
#include "status_window.h"

#include "TolvaWriter.h"

StatusWindow::StatusWindow() : m_window(HWND_MESSAGE)
{
    m_window.SetHandler([this](UINT message, WPARAM wParam, LPARAM lParam) {
        return OnMessage(message, wParam, lParam);
    });
}

bool StatusWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_sink)
        return false;
    switch (message) {
    case WM_DOWNLOAD_STATUS: {
        StatusMessage status{"", lParam};
        // The DLL's buffer is read only when no captured text is to be had.
        if (!m_capture || !m_capture->TakeStatus(status))
            status.text = StatusText(wParam);
        m_sink->OnStatus(status.text, lParam);
        return true;
    }
    case WM_TOOL_CANCEL: m_sink->OnCancelRequest(); return true;
    case WM_TOOL_BOXES: m_sink->OnBoxes(); return true;
    default: return false;
    }
}
