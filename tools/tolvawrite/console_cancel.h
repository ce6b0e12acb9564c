// Ctrl+C and Ctrl+Break on the console: the first press posts WM_TOOL_CANCEL to the tool's
// window (the console handler runs on a thread of its own, the job is stopped from the
// window's thread); a second press ends the process the system's way.
#pragma once
#include <windows.h>

class ConsoleCancel {
public:
    explicit ConsoleCancel(HWND window);
    ~ConsoleCancel();
    ConsoleCancel(const ConsoleCancel&) = delete;
    ConsoleCancel& operator=(const ConsoleCancel&) = delete;

    bool Requested() const;

private:
    static BOOL WINAPI Handler(DWORD event);
};
