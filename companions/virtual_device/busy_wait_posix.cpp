#include "busy_wait.h"

#include <time.h>

// The same spin as on Windows, on the monotonic clock, in nanoseconds.
long long BusyWaitStart()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void BusyWaitUntil(long long start, double microseconds)
{
    if (microseconds <= 0)
        return;
    while (static_cast<double>(BusyWaitStart() - start) < microseconds * 1e3) {
    }
}
