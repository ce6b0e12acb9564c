/*
 * The module's PostMessageA import leads to a static function that hands each call to the active
 * log. The log copies the status text, posts the message, records the call and then runs the
 * pending action if its rule matches. The other readers filter a snapshot taken by calls(), so
 * they hold no lock while building their lists.
 */
#include "harness/post_log.h"

#include "TolvaWriter.h"

namespace {
PostLog* g_postLog = nullptr;  // the active log; one at a time
using PostFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
PostFn g_realPost = nullptr;
}  // namespace

PostLog::PostLog(HMODULE module, HWND host) : m_host(host)
{
    g_postLog = this;
    m_patch = std::make_unique<ImportPatch>(module, "USER32.dll", "PostMessageA",
                                            reinterpret_cast<const void*>(&PostLog::Replacement));
    g_realPost = m_patch->active() ? m_patch->original_as<PostFn>() : &PostMessageA;
}

PostLog::~PostLog()
{
    m_patch.reset();
    g_postLog = nullptr;
}

std::vector<PostCall> PostLog::calls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

std::vector<StatusMessage> PostLog::statuses() const
{
    std::vector<StatusMessage> out;
    for (const PostCall& call : calls())
        if (call.hwnd == m_host && call.message == WM_DOWNLOAD_STATUS)
            out.push_back({call.text, call.lParam});
    return out;
}

std::vector<std::string> PostLog::hostStatus() const
{
    std::vector<std::string> out;
    // A status with text "Done" and code -1 becomes "Done|-1".
    for (const StatusMessage& status : statuses())
        out.push_back(status.text + "|" + std::to_string(static_cast<long>(status.code)));
    return out;
}

std::vector<std::string> PostLog::dialogProgress() const
{
    std::vector<std::string> out;
    // Here both parameters are numbers, not a text pointer: 512 and 2048 become "512/2048".
    for (const PostCall& call : calls())
        if (call.hwnd != m_host && call.message == WM_DOWNLOAD_STATUS)
            out.push_back(std::to_string(static_cast<DWORD>(call.wParam)) + "/" +
                          std::to_string(static_cast<DWORD>(call.lParam)));
    return out;
}

size_t PostLog::size() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls.size();
}

void PostLog::OnFirst(Rule rule, Action action)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // One rule is pending at a time; a new call replaces one that has not fired.
    m_rule = std::move(rule);
    m_action = std::move(action);
}

BOOL WINAPI PostLog::Replacement(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return g_postLog ? g_postLog->Post(hwnd, message, wParam, lParam) : g_realPost(hwnd, message, wParam, lParam);
}

BOOL PostLog::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    PostCall call{hwnd, message, wParam, lParam, ""};
    // The text is copied before the post, because the receiver may react as soon as the message is
    // queued.
    if (hwnd == m_host && message == WM_DOWNLOAD_STATUS && wParam)
        call.text = reinterpret_cast<const char*>(wParam);
    BOOL result = g_realPost(hwnd, message, wParam, lParam);
    Action action;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(call);
        // The rule runs under m_lock, so it must not call back into the log. Clearing it here
        // makes the action fire once, even with several posting threads.
        if (m_rule && m_rule(call)) {
            action = std::move(m_action);
            m_rule = nullptr;
        }
    }
    // The lock is released by now, so the action may read the log or set the next rule.
    if (action)
        action(call);
    return result;
}
