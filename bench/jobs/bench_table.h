// The one table the bench prints: a row per job, size, device speed and way of posting
// progress, with the job beside its fair ceiling measured in the same run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rig.h"

struct BenchRow {
    std::string job;
    uint32_t bytes = 0;
    bool model = false;        // the device's latency model was on
    bool progressOnChange = false;  // progress posted only when the percentage changes
    RunFigures run;            // the job through the DLL
    RunFigures fair;           // its fair ceiling
    double modelSeconds = -1;  // the latency model's charge for the job's own commands
    long smallJobAllocations = 0;  // in a 16-block job of the same kind
    double lowestRatio = 0;        // of job to fair ceiling, over the row's pairs or tenths
    double highestRatio = 0;
    double tenthsRatio = 0;  // of a row of one pair: the median over its tenths, 0 when not known
};

// The job's throughput over its fair ceiling's, 0 when either failed.
double FairRatio(const BenchRow& row);
// A row of one pair: the job's time for each tenth of its last file against the fair
// ceiling's for the same tenth. The median of the ten becomes the row's ratio, so that a
// passing stall of the machine in one tenth of either run does not decide it; false
// (nothing set) when a run failed or a tenth's marks are missing.
bool RateByTenths(BenchRow& row);

class BenchTable {
public:
    void Add(const BenchRow& row) { m_rows.push_back(row); }
    void Print(bool serverKnown) const;

private:
    std::vector<BenchRow> m_rows;
};
