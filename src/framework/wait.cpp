#include "framework/wait.h"

DWORD WaitServingSentMessages(HANDLE handle) { return WaitServingSentMessages(handle, INFINITE); }

DWORD WaitServingSentMessages(HANDLE handle, DWORD milliseconds)
{
    // No clock is read for a wait without a limit.
    const DWORD start = milliseconds == INFINITE ? 0 : GetTickCount();
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, WaitTimeLeft(start, milliseconds), QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1)
            return r;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // runs the sent messages
    }
}

DWORD WaitTimeLeft(DWORD start, DWORD milliseconds)
{
    if (milliseconds == INFINITE)
        return INFINITE;
    const DWORD elapsed = GetTickCount() - start;  // unsigned: right across the wrap
    return elapsed >= milliseconds ? 0 : milliseconds - elapsed;
}
