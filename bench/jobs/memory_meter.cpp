#include "memory_meter.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>

MemorySample SampleMemory()
{
    // PagefileUsage is the commit charge, the process's private bytes (Wine leaves the
    // separate PrivateUsage field of the extended record at zero).
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return {};
    return {counters.PeakWorkingSetSize, counters.PagefileUsage};
}

void MemoryRange::Start()
{
    before = SampleMemory();
    during = before;
}

void MemoryRange::Sample()
{
    MemorySample now = SampleMemory();
    during.peakWorkingSet = std::max(during.peakWorkingSet, now.peakWorkingSet);
    during.privateBytes = std::max(during.privateBytes, now.privateBytes);
}

void MemoryRange::Finish()
{
    Sample();
    after = SampleMemory();
}
