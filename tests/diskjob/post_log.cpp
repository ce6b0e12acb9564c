/*
 * Hooks PostMessageA through one ImportPatch, keeps a copy of each call in m_calls under m_lock,
 * then forwards it to the real function. The static hook reaches its object through g_log.
 * hostStatus and dialogProgress filter a snapshot from calls(), so neither holds the lock while it
 * formats.
 */
#include "post_log.h"

#include "TolvaWriter.h"

namespace {
PostLog* g_log = nullptr;  // the active log; one at a time
using PostMessageFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
PostMessageFn g_real = nullptr;
}  // namespace

PostLog::PostLog(HMODULE module, HWND host) : m_host(host)
{
    // Set before the patch goes in, so the hook finds its log from the first diverted call.
    g_log = this;
    m_patch = std::make_unique<ImportPatch>(module, "USER32.dll", "PostMessageA",
                                            reinterpret_cast<const void*>(&PostLog::Replacement));
    g_real = m_patch->active() ? m_patch->original_as<PostMessageFn>() : &PostMessageA;
}

PostLog::~PostLog()
{
    // The import is restored first; only then may g_log go null.
    m_patch.reset();
    g_log = nullptr;
}

std::vector<PostedMessage> PostLog::calls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

std::vector<std::string> PostLog::hostStatus() const
{
    std::vector<std::string> out;
    for (const auto& call : calls())
        if (call.hwnd == m_host && call.message == WM_DOWNLOAD_STATUS)
            out.push_back(call.text + "|" + std::to_string(static_cast<long>(call.lParam)));
    return out;
}

std::vector<std::string> PostLog::dialogProgress() const
{
    std::vector<std::string> out;
    for (const auto& call : calls())
        if (call.hwnd != m_host && call.message == WM_DOWNLOAD_STATUS)
            out.push_back(std::to_string(static_cast<DWORD>(call.wParam)) + "/" +
                          std::to_string(static_cast<DWORD>(call.lParam)));
    // The DWORD casts keep large counts positive: an lParam of 0x80000000 gives 2147483648.
    return out;
}

BOOL WINAPI PostLog::Replacement(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (PostLog* log = g_log) {
        PostedMessage call = {hwnd, message, wParam, lParam, ""};
        // Only the host's WPARAM is a text pointer; other windows get a number there, which must
        // not be dereferenced.
        if (hwnd == log->m_host && message == WM_DOWNLOAD_STATUS && wParam)
            call.text = reinterpret_cast<const char*>(wParam);
        std::lock_guard<std::mutex> guard(log->m_lock);
        log->m_calls.push_back(call);
    }
    // The guard's scope has ended, so the real call runs without the lock.
    return g_real(hwnd, message, wParam, lParam);
}
