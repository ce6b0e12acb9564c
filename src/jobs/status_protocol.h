// The status protocol towards the host: WM_DOWNLOAD_STATUS with a text and a code.
#pragma once
#include <windows.h>

#include <atomic>

#include "TolvaWriter.h"

// What a status message's text holds at most: 511 bytes and the NUL.
constexpr size_t STATUS_TEXT_BYTES = 512;

// Posts WM_DOWNLOAD_STATUS with `text` and `code` to `host`, once: progress, and what a
// call answers as it returns (a refusal). The text (null: empty) is copied into a slot of
// the library's ring of status texts (cut to 511 bytes, never beyond its slot; a
// double-byte character that the cut would split is left out), and the message points at
// that slot. Nothing is posted to a null window. Whether it went out.
bool PostStatusToHost(HWND host, const char* text, LPARAM code);
// The same for a text the host must not miss (a job's failure texts, its last message, a
// notice): while the host's queue is full it is posted again until it goes out, the
// window is gone, `cancel` is set or the window's thread waits without a limit for the
// job in this library (WaitForJobEnd, CancelDownload).
bool PostStatusUntilTaken(HWND host, const char* text, LPARAM code, const std::atomic<BYTE>& cancel);
