// Waits by spinning on the performance counter: microsecond precision, no Sleep (which
// a fake clock may have replaced, and whose granularity is milliseconds).
#pragma once

void BusyWaitMicroseconds(double microseconds);
