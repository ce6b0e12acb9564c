// The process's memory as the bench reports it beside each run: the peak working set
// and the private bytes before the run, the most seen during it, and after it.
#pragma once
#include <cstdint>

struct MemorySample {
    uint64_t peakWorkingSet = 0;
    uint64_t privateBytes = 0;
};

MemorySample SampleMemory();

struct MemoryRange {
    MemorySample before;
    MemorySample during;  // the largest values sampled while the run went on
    MemorySample after;

    void Start();
    void Sample();  // called now and then while the run goes on
    void Finish();
};
