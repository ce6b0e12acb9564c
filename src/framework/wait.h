// Waiting for another thread from a thread that owns windows.
#pragma once
#include <windows.h>

// Waits without a time limit until `handle` is signalled, meanwhile serving the messages
// that other threads send to this thread's windows (SetWindowText, the enabling and
// disabling around a message box they own), so that a thread blocked in such a call on
// us can finish. Posted messages stay queued. Returns the wait's result.
DWORD WaitServingSentMessages(HANDLE handle);
// The same with a limit of `milliseconds` (INFINITE: none): WAIT_TIMEOUT when it ran out.
DWORD WaitServingSentMessages(HANDLE handle, DWORD milliseconds);

// What is left of a wait of `milliseconds` begun at tick count `start`, measured modulo
// 2^32 so that the counter's wrap is no end; INFINITE stays INFINITE and reads no clock.
DWORD WaitTimeLeft(DWORD start, DWORD milliseconds);
