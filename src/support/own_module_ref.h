// References to this library's own module for the threads that run its code. A host may
// unload the library while such a thread still runs (a job's worker after its last
// message, an upload's success box that stays open): each thread holds a reference from
// before it is created until it has ended, so that its code stays mapped meanwhile.
#pragma once
#include <windows.h>

// Adds one reference to this library's module; false when the system refuses it.
bool HoldOwnModule();
// Drops a reference taken for a thread that could not be created.
void ReleaseOwnModule();
// Ends the calling thread with `exitCode` and drops the reference it was created with,
// in one system call: when that was the last reference, the library is unloaded inside
// it, so no code of the library runs afterwards.
[[noreturn]] void ExitThreadReleasingOwnModule(DWORD exitCode);
