/*
 * Keeps the status text in one static buffer and posts its address to the host window, because a
 * posted message is read after the call has returned.
 */
#include "exports/status_protocol.h"

#include <cstring>

char g_statusText[STATUS_TEXT_SIZE];

void ClearStatusText() { std::memset(g_statusText, 0, sizeof(g_statusText)); }

void SetStatusText(const char* text)
{
    if (!text)
        text = "";
    size_t n = 0;
    while (text[n] != '\0') {
        // A double-byte character counts as two, so truncation never splits it; a lead byte right
        // before the NUL counts as one, which keeps the scan from stepping over the terminator.
        size_t width = (IsDBCSLeadByte(static_cast<BYTE>(text[n])) && text[n + 1] != '\0') ? 2 : 1;
        if (n + width > STATUS_TEXT_SIZE - 1)
            break;
        n += width;
    }
    std::memcpy(g_statusText, text, n);
    g_statusText[n] = '\0';
}

void PostStatusToHost(HWND host, const char* text, LPARAM code)
{
    SetStatusText(text);
    if (host)
        PostMessageA(host, WM_DOWNLOAD_STATUS, reinterpret_cast<WPARAM>(g_statusText), code);
}
