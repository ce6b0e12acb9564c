#include "host_window.h"

#include <cstring>

#include "TolvaWriter.h"

namespace {
const char kClassName[] = "TolvaHost";
// Each status text of the DLL holds at most 512 bytes with its terminating zero.
constexpr size_t kStatusTextSize = 512;
}  // namespace

std::string StatusText(WPARAM wParam)
{
    const char* text = reinterpret_cast<const char*>(wParam);
    return text ? std::string(text, strnlen(text, kStatusTextSize - 1)) : std::string();
}

void PumpWaitingMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void PumpMessages(DWORD ms)
{
    DWORD start = GetTickCount();
    do {
        PumpWaitingMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

HostWindow::HostWindow(HWND parent, bool readsTexts) : m_bReadsTexts(readsTexts)
{
    static ATOM registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &HostWindow::WindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kClassName;
        return RegisterClassA(&wc);
    }();
    (void)registered;
    m_hwnd = CreateWindowA(kClassName, "Tolva host", WS_OVERLAPPED, 0, 0, 10, 10, parent, nullptr,
                           GetModuleHandleA(nullptr), this);
}

HostWindow::~HostWindow()
{
    m_handler = nullptr;  // the messages of the window's end reach no one
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

LRESULT CALLBACK HostWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    const bool status = message == WM_DOWNLOAD_STATUS;
    if (status)
        self->m_messages.push_back({self->m_bReadsTexts ? StatusText(wParam) : std::string(), lParam});
    if (self->m_handler && self->m_handler(message, wParam, lParam))
        return 0;
    return status ? 0 : DefWindowProcA(hwnd, message, wParam, lParam);
}

std::vector<LPARAM> HostWindow::codes() const
{
    std::vector<LPARAM> out;
    for (const auto& m : m_messages)
        out.push_back(m.code);
    return out;
}

std::vector<std::string> HostWindow::textsWith(LPARAM code) const
{
    std::vector<std::string> out;
    for (const auto& m : m_messages)
        if (m.code == code)
            out.push_back(m.text);
    return out;
}

bool HostWindow::HasFinal(size_t from) const
{
    for (size_t i = from; i < m_messages.size(); ++i)
        if (m_messages[i].code == STATUS_FAILED || m_messages[i].code == STATUS_SUCCEEDED)
            return true;
    return false;
}

bool HostWindow::WaitForFinal(DWORD timeoutMs, DWORD settleMs)
{
    DWORD start = GetTickCount();
    const size_t first = m_messages.size();  // an earlier job's final does not count
    size_t seen = first;
    DWORD lastChange = start;
    while (GetTickCount() - start < timeoutMs) {
        PumpMessages(10);
        if (m_messages.size() != seen) {
            seen = m_messages.size();
            lastChange = GetTickCount();
        }
        if (HasFinal(first) && GetTickCount() - lastChange >= settleMs)
            return true;
    }
    return HasFinal(first);
}

void HostWindow::Pump(DWORD ms) { PumpMessages(ms); }

bool HostWindow::WaitForCount(size_t count, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (m_messages.size() < count && GetTickCount() - start < timeoutMs)
        PumpMessages(10);
    return m_messages.size() >= count;
}

std::string Describe(const std::vector<StatusMessage>& messages)
{
    std::string out;
    for (const auto& m : messages)
        out += "  [" + std::to_string(m.code) + "] \"" + m.text + "\"\n";
    return out.empty() ? "  (no messages)\n" : out;
}
