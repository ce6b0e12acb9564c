// Ends the test program when something it waits for never happens (a deadlock, a dialog
// that does not close): prints what was awaited and exits with code 3 after the time
// limit, instead of leaving ctest waiting.
#pragma once
#include <windows.h>

#include <string>

#include "framework/handle.h"

class Watchdog {
public:
    Watchdog(const std::string& what, DWORD timeoutMs = 20000);
    ~Watchdog();  // disarms
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static DWORD WINAPI Run(LPVOID self);

    std::string m_what;
    DWORD m_timeoutMs;
    CHandle m_done;
    CHandle m_thread;
};
