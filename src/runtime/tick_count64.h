// The stand-in for GetTickCount64 that the DLL's thread runtime calls (see tick_count64.cpp).
#pragma once

#include <windows.h>

// Milliseconds since the system started, from the performance counter.
ULONGLONG WINAPI TickCount64FromPerformanceCounter();
