#include "busy_wait.h"

#include <time.h>

// The same spin as on Windows, on the monotonic clock.
void BusyWaitMicroseconds(double microseconds)
{
    if (microseconds <= 0)
        return;
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    double elapsed = 0;
    do {
        clock_gettime(CLOCK_MONOTONIC, &now);
        elapsed = (now.tv_sec - start.tv_sec) * 1e6 + (now.tv_nsec - start.tv_nsec) / 1e3;
    } while (elapsed < microseconds);
}
