#include "status_capture.h"

#include <cstring>

#include "TolvaWriter.h"

namespace {

StatusCapture* g_capture = nullptr;  // the one installed capture; the replacement finds it here
// The DLL's status text buffer holds 512 bytes with its terminating zero.
constexpr size_t kStatusTextSize = 512;

}  // namespace

std::string StatusText(WPARAM wParam)
{
    const char* text = reinterpret_cast<const char*>(wParam);
    return text ? std::string(text, strnlen(text, kStatusTextSize - 1)) : std::string();
}

StatusCapture::StatusCapture(HMODULE dll, HWND window) : m_window(window)
{
    g_capture = this;
    m_patch = std::make_unique<ImportPatch>(dll, "USER32.dll", "PostMessageA", reinterpret_cast<const void*>(&Replacement));
}

StatusCapture::~StatusCapture()
{
    m_patch.reset();
    g_capture = nullptr;
}

bool StatusCapture::Take(std::string& text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_texts.empty())
        return false;
    text = std::move(m_texts.front());
    m_texts.pop_front();
    return true;
}

BOOL WINAPI StatusCapture::Replacement(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    StatusCapture* self = g_capture;
    const auto post = self->m_patch->original_as<decltype(&PostMessageA)>();
    if (hwnd != self->m_window || message != WM_DOWNLOAD_STATUS)
        return post(hwnd, message, wParam, lParam);
    // Held across the post, so that the texts queue up in the order of the messages.
    std::lock_guard<std::mutex> hold(self->m_lock);
    self->m_texts.push_back(StatusText(wParam));
    const BOOL posted = post(hwnd, message, wParam, lParam);
    if (!posted)
        self->m_texts.pop_back();
    return posted;
}
