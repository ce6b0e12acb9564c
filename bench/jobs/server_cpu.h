// The CPU time of the window server, the wineserver process that carries every posted
// message: read from the Linux side's /proc through Wine's Z: drive.
#pragma once
#include <windows.h>

class ServerCpu {
public:
    // `pid` is the Linux process id of the wineserver (0: unknown; then seconds() < 0).
    explicit ServerCpu(DWORD pid) : m_pid(pid) {}
    // User and system CPU seconds of the server so far; negative when unreadable.
    double seconds() const;
    bool known() const { return seconds() >= 0; }

private:
    DWORD m_pid;
};
