// The status protocol towards the host: WM_DOWNLOAD_STATUS with a text and a code.
#pragma once
#include <windows.h>

#include "TolvaWriter.h"

// Posts WM_DOWNLOAD_STATUS with `text` and `code` to `host`. The text (null: empty) is
// copied into a slot of the library's ring of status texts (cut to 511 bytes, never
// beyond its slot; a double-byte character that the cut would split is left out), and
// the message points at that slot. Nothing is posted to a null window.
void PostStatusToHost(HWND host, const char* text, LPARAM code);
