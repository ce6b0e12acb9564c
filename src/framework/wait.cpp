/*
 * Loops because each sent message ends the wait with WAIT_OBJECT_0 + 1; any other result goes to
 * the caller.
 */
#include "framework/wait.h"

DWORD WaitServingSentMessages(HANDLE handle)
{
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1)
            return r;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // runs the sent messages
    }
}
