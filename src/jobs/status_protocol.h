// The status protocol towards the host: one shared text buffer and WM_DOWNLOAD_STATUS.
#pragma once
#include <windows.h>

#include "TolvaWriter.h"

constexpr size_t STATUS_TEXT_SIZE = 512;

// The library's one status text, NUL-terminated; each status message carries its address.
extern char g_statusText[STATUS_TEXT_SIZE];

// Fills g_statusText with zeros.
void ClearStatusText();

// Copies `text` into g_statusText (cut to 511 bytes, never beyond the buffer; a
// double-byte character that the cut would split is left out).
void SetStatusText(const char* text);

// Posts WM_DOWNLOAD_STATUS with g_statusText as it stands and `code` to `host`.
// Nothing is posted to a null window: a null handle would post to the calling thread.
void PostStatusBufferToHost(HWND host, LPARAM code);

// Copies `text` into g_statusText and posts it with `code` to `host`.
void PostStatusToHost(HWND host, const char* text, LPARAM code);
