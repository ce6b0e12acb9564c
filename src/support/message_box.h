// The one place where this library shows a message box. A box may be meant to be owned
// by the host's window, which can be gone by the time the box is shown: a window that no
// longer exists cannot own it, so it is then shown without an owner, for the user still
// to read.
#pragma once
#include <windows.h>

// MessageBoxA owned by `owner` while that window exists, else by no window; returns the
// button pressed, as MessageBoxA does.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style);
