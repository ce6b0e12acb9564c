#include "jobs/status_protocol.h"

#include <cstring>

#include "support/cu_string.h"

char g_statusText[STATUS_TEXT_SIZE];

void ClearStatusText() { std::memset(g_statusText, 0, sizeof(g_statusText)); }

void SetStatusText(const char* text)
{
    if (!text)
        text = "";
    const size_t n = AnsiPrefixLength(text, std::strlen(text), STATUS_TEXT_SIZE - 1);
    std::memcpy(g_statusText, text, n);
    g_statusText[n] = '\0';
}

void PostStatusBufferToHost(HWND host, LPARAM code)
{
    if (host)
        PostMessageA(host, WM_DOWNLOAD_STATUS, reinterpret_cast<WPARAM>(g_statusText), code);
}

void PostStatusToHost(HWND host, const char* text, LPARAM code)
{
    SetStatusText(text);
    PostStatusBufferToHost(host, code);
}
