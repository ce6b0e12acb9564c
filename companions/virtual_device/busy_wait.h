// Waits by spinning on the performance counter: microsecond precision, no Sleep (which
// a fake clock may have replaced, and whose granularity is milliseconds).
#pragma once

// The performance counter now: the start of a wait that BusyWaitUntil ends.
long long BusyWaitStart();

// Spins until `microseconds` have passed since `start`. Work done since `start` counts
// towards the wait instead of adding to it.
void BusyWaitUntil(long long start, double microseconds);
