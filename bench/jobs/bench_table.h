// The one table the bench prints: a row per job, size and device speed, with the job
// beside its fair ceiling measured in the same run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rig.h"

struct BenchRow {
    std::string job;
    uint32_t bytes = 0;
    bool model = false;        // the device's latency model was on
    RunFigures run;            // the job through the DLL
    RunFigures fair;           // its fair ceiling
    double modelSeconds = -1;  // the latency model's charge for the job's own commands
    long smallJobAllocations = 0;  // in a 16-block job of the same kind
    double lowestRatio = 0;        // of job to fair ceiling, over the row's pairs
    double highestRatio = 0;
};

// The job's throughput over its fair ceiling's, 0 when either failed.
double FairRatio(const BenchRow& row);

class BenchTable {
public:
    void Add(const BenchRow& row) { m_rows.push_back(row); }
    void Print(bool serverKnown) const;

private:
    std::vector<BenchRow> m_rows;
};
