// Loading outside libraries and their entry points, with an optional message box that
// names the library or entry point, the system's error code and its description.
#pragma once
#include <windows.h>

// LoadLibraryExA with LOAD_WITH_ALTERED_SEARCH_PATH. With `report` nonzero a failure
// shows a box (caption `caption`, or "Load Dll Library"; owner `owner`; MB_OK).
// The returned module belongs to the caller. On failure the thread's last error is the
// load's error code, also after the box.
HMODULE LoadDllLibrary(const char* path, const char* caption, HWND owner, BOOL report);

// GetProcAddress; a null module gives null without any box. With `report` nonzero a
// failure shows a box (caption `caption`, or "Get Procedure Address").
FARPROC GetProcedureAddress(HMODULE module, const char* name, const char* caption, HWND owner, BOOL report);
