// The DLL runs on Windows XP SP3 and later, so its import table may name only what XP's
// system DLLs export. The static thread runtime (winpthreads, which the C++ runtime's
// exception and static-initialisation support brings in) times its finite waits with
// GetTickCount64, which XP's kernel32 lacks. Its code calls through the import slot
// __imp__GetTickCount64@0; this file defines that slot, so the linker takes it from here
// instead of from kernel32's import library and the DLL does not import the function.
// The runtime only subtracts two readings, so milliseconds from the performance counter
// serve as well as the system's tick count.
#include "runtime/tick_count64.h"

ULONGLONG WINAPI TickCount64FromPerformanceCounter()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    // Both calls always succeed from Windows XP on; the frequency is fixed at boot.
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    const ULONGLONG perSecond = static_cast<ULONGLONG>(frequency.QuadPart);
    const ULONGLONG ticks = static_cast<ULONGLONG>(count.QuadPart);
    // Whole seconds and the remainder apart, so that the product cannot overflow.
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

extern "C" ULONGLONG(WINAPI* const g_tickCount64Slot)(void) __asm__("__imp__GetTickCount64@0") =
    TickCount64FromPerformanceCounter;
