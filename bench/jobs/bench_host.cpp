/*
 * Owns the bench's window and pumps messages for it. WindowProc finds its BenchHost through the
 * window's user data and counts what arrives, while WaitForFinals resets the final count, lends
 * WindowProc the caller's memory range and callback, and dispatches until enough final statuses
 * are counted or time runs out.
 */
#include "bench_host.h"

#include <cstring>

#include "TolvaWriter.h"

namespace {

constexpr char CLASS_NAME[] = "TolvaBenchHost";
constexpr UINT_PTR MEMORY_TIMER = 1;
constexpr UINT MEMORY_PERIOD_MS = 250;
constexpr size_t STATUS_TEXT_BYTES = 512;
// Far beyond the slowest run: a job that never ends counts as failed.
constexpr DWORD FINAL_TIMEOUT_MS = 600000;

}  // namespace

BenchHost::BenchHost()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &BenchHost::WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = CLASS_NAME;
    RegisterClassA(&wc);
    m_hwnd = CreateWindowA(CLASS_NAME, "Tolva bench host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           wc.hInstance, this);
}

BenchHost::~BenchHost()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

LRESULT CALLBACK BenchHost::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    // Still null for messages ahead of WM_NCCREATE, such as WM_GETMINMAXINFO, which go to
    // DefWindowProcA. WM_NCCREATE goes there too, since its result lets creation continue.
    auto* self = reinterpret_cast<BenchHost*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self && message == WM_DOWNLOAD_STATUS) {
        ++self->m_messages;
        if (const char* text = reinterpret_cast<const char*>(wParam))
            self->m_textBytes += strnlen(text, STATUS_TEXT_BYTES);
        if (lParam == STATUS_FAILED || lParam == STATUS_SUCCEEDED) {
            self->m_final = lParam;
            ++self->m_finals;
        }
        return 0;
    }
    if (self && message == WM_BENCH_CALL) {
        if (self->m_onCall && *self->m_onCall)
            (*self->m_onCall)();
        return 0;
    }
    if (self && message == WM_TIMER && wParam == MEMORY_TIMER) {
        if (self->m_memory)
            self->m_memory->Sample();
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LPARAM BenchHost::WaitForFinal(MemoryRange& memory)
{
    // The empty callback is tested in WindowProc before it would be called.
    return WaitForFinals(memory, 1, {}) ? m_final : 0;
}

bool BenchHost::WaitForFinals(MemoryRange& memory, int count, const std::function<void()>& onCall)
{
    m_final = 0;
    m_finals = 0;
    m_memory = &memory;
    m_onCall = &onCall;
    // GetMessageA blocks on an empty queue, so these ticks also wake the loop to check the
    // time-out.
    SetTimer(m_hwnd, MEMORY_TIMER, MEMORY_PERIOD_MS, nullptr);
    const DWORD start = GetTickCount();
    MSG msg;
    // The unsigned tick difference stays right when GetTickCount wraps to zero.
    while (m_finals < count && GetTickCount() - start < FINAL_TIMEOUT_MS && GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    KillTimer(m_hwnd, MEMORY_TIMER);
    // Both pointers refer to the caller's objects, and a WM_TIMER already queued can still be
    // dispatched after KillTimer.
    m_memory = nullptr;
    m_onCall = nullptr;
    return m_finals >= count;
}
