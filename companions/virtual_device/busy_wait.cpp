/*
 * Measures time in performance counter ticks and spins until enough have passed.
 */
#include "busy_wait.h"

#include <windows.h>

long long BusyWaitStart()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void BusyWaitUntil(long long start, double microseconds)
{
    if (microseconds <= 0)
        return;
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    // With a counter of 10 MHz, 5 microseconds make 50 ticks.
    const double ticks = microseconds * static_cast<double>(frequency.QuadPart) / 1e6;
    do {
        QueryPerformanceCounter(&now);
    } while (static_cast<double>(now.QuadPart - start) < ticks);
}
