#include "post_quota.h"

#include "TolvaWriter.h"

PostQuota::PostQuota(HMODULE module, HWND host, size_t limit)
    : m_host(host), m_nLimit(limit), m_hook(this, module, "USER32.dll", "PostMessageA", &PostQuota::Replacement)
{
}

bool PostQuota::Admits(HWND hwnd, UINT message, LPARAM lParam)
{
    if (hwnd != m_host || message != WM_DOWNLOAD_STATUS)
        return true;
    if (m_nWaiting + m_nOthers < static_cast<long>(m_nLimit))
        return true;
    ++m_nRefused;
    if (lParam < 0)
        ++m_nRefusedEnds;
    return false;
}

BOOL WINAPI PostQuota::Replacement(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const PostFn post = Hook::Original();
    {
        Hook::Use use;
        PostQuota* self = use.owner();
        if (self && !self->Admits(hwnd, message, lParam)) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE;
        }
        if (self && hwnd == self->m_host && message == WM_DOWNLOAD_STATUS)
            ++self->m_nWaiting;  // counted first: the host may take it at once
    }
    return post(hwnd, message, wParam, lParam);
}
