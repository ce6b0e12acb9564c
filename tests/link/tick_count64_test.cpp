// The DLL's stand-in for GetTickCount64, which its thread runtime times finite waits with.
#include <gtest/gtest.h>

#include <errno.h>
#include <pthread.h>
#include <time.h>

#include "runtime/tick_count64.h"

namespace {

// The wall clock in milliseconds: the reference for the stand-in's pace. (Wine's own tick
// count lags by hundreds of milliseconds on a loaded machine.)
ULONGLONG WallClockMilliseconds()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000;
}

TEST(TickCount64, AdvancesInMillisecondsWithTheClock)
{
    const ULONGLONG ownStart = TickCount64FromPerformanceCounter();
    const ULONGLONG wallStart = WallClockMilliseconds();
    Sleep(300);
    const ULONGLONG ownElapsed = TickCount64FromPerformanceCounter() - ownStart;
    const ULONGLONG wallElapsed = WallClockMilliseconds() - wallStart;
    EXPECT_GE(ownElapsed, 290u);
    EXPECT_NEAR(static_cast<double>(ownElapsed), static_cast<double>(wallElapsed), 40.0);
}

TEST(TickCount64, NeverGoesBack)
{
    ULONGLONG last = TickCount64FromPerformanceCounter();
    for (int i = 0; i < 100000; ++i) {
        const ULONGLONG now = TickCount64FromPerformanceCounter();
        ASSERT_GE(now, last) << "reading " << i;
        last = now;
    }
}

// A timed wait of the thread runtime, which reads the count through the stand-in: it
// ends at its deadline, neither at once nor never.
TEST(TickCount64, TheRuntimesTimedWaitEndsAtItsDeadline)
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    timespec deadline{};
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &deadline), 0);
    deadline.tv_nsec += 250 * 1000 * 1000;
    if (deadline.tv_nsec >= 1000 * 1000 * 1000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000 * 1000 * 1000;
    }
    const ULONGLONG start = WallClockMilliseconds();
    pthread_mutex_lock(&mutex);
    const int result = pthread_cond_timedwait(&cond, &mutex, &deadline);
    pthread_mutex_unlock(&mutex);
    const ULONGLONG elapsed = WallClockMilliseconds() - start;
    EXPECT_EQ(result, ETIMEDOUT);
    EXPECT_GE(elapsed, 200u);
    EXPECT_LT(elapsed, 2000u);
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mutex);
}

}  // namespace
