#include "busy_wait.h"

#include <windows.h>

void BusyWaitMicroseconds(double microseconds)
{
    if (microseconds <= 0)
        return;
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const double ticks = microseconds * static_cast<double>(frequency.QuadPart) / 1e6;
    do {
        QueryPerformanceCounter(&now);
    } while (static_cast<double>(now.QuadPart - start.QuadPart) < ticks);
}
