#include "post_log.h"

#include "framework/lock.h"
#include "TolvaWriter.h"

PostLog::PostLog(HMODULE module, HWND host)
    : m_host(host), m_hook(this, module, "USER32.dll", "PostMessageA", &PostLog::Replacement)
{
}

std::vector<PostCall> PostLog::calls() const
{
    CLock guard(m_lock);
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
    for (const StatusMessage& status : statuses())
        out.push_back(status.text + "|" + std::to_string(static_cast<long>(status.code)));
    return out;
}

std::vector<std::string> PostLog::dialogProgress() const
{
    std::vector<std::string> out;
    for (const PostCall& call : calls())
        if (call.hwnd != m_host && call.message == WM_DOWNLOAD_STATUS)
            out.push_back(std::to_string(static_cast<DWORD>(call.wParam)) + "/" +
                          std::to_string(static_cast<DWORD>(call.lParam)));
    return out;
}

size_t PostLog::size() const
{
    CLock guard(m_lock);
    return m_calls.size();
}

void PostLog::OnFirst(Rule rule, Action action)
{
    CLock guard(m_lock);
    m_rule = std::move(rule);
    m_action = std::move(action);
}

bool PostLog::TakeStatus(StatusMessage& status)
{
    CLock guard(m_lock);
    for (; m_nextStatus < m_calls.size(); ++m_nextStatus) {
        const PostCall& call = m_calls[m_nextStatus];
        if (call.hwnd == m_host && call.message == WM_DOWNLOAD_STATUS && call.posted) {
            status = {call.text, call.lParam};
            ++m_nextStatus;
            return true;
        }
    }
    return false;
}

BOOL WINAPI PostLog::Replacement(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const PostFn post = Hook::Original();
    PostCall call{hwnd, message, wParam, lParam, "", FALSE};
    Action action;
    {
        Hook::Use use;
        PostLog* self = use.owner();
        if (!self)
            return post(hwnd, message, wParam, lParam);
        action = self->Post(call, post);
    }
    // Outside the hold: the action may call into the DLL, which posts again.
    if (action)
        action(call);
    return call.posted;
}

PostLog::Action PostLog::Post(PostCall& call, PostFn post)
{
    if (call.hwnd == m_host && call.message == WM_DOWNLOAD_STATUS)
        call.text = StatusText(call.wParam);
    CLock guard(m_lock);
    // Posted under the lock, so that the records keep the order of the messages.
    call.posted = post(call.hwnd, call.message, call.wParam, call.lParam);
    m_calls.push_back(call);
    Action action;
    if (m_rule && m_rule(call)) {
        action = std::move(m_action);
        m_rule = nullptr;
    }
    return action;
}
