/*
 * Turns measured pairs of runs into ratios and prints them as one table. FairRatio compares whole
 * runs and RateByTenths compares them tenth by tenth, storing its result in the row; Print then
 * takes a positive tenthsRatio as the sign that the row was rated that way. Negative figures mean
 * unknown and come out as dashes.
 */
#include "bench_table.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double MIB = 1024.0 * 1024.0;
constexpr DWORD BLOCK = 4096;

// Milliseconds per MiB: 0.5 s over 64 MiB gives 500 / 64 = 7.8125.
double PerMiB(double seconds, uint32_t bytes) { return seconds * 1e3 / (bytes / MIB); }

// "job (fair)" in ms per MiB, or a dash where the figure says nothing.
std::string CpuPair(double job, double fair, uint32_t bytes, bool meaningful)
{
    if (!meaningful || job < 0 || fair < 0)
        return "-";
    char text[40];
    std::snprintf(text, sizeof(text), "%.3f (%.3f)", PerMiB(job, bytes), PerMiB(fair, bytes));
    return text;
}

std::string Size(uint32_t bytes)
{
    char text[16];
    if (bytes >= (1u << 30))
        std::snprintf(text, sizeof(text), "%u GiB", bytes >> 30);
    else
        std::snprintf(text, sizeof(text), "%u MiB", bytes >> 20);
    return text;
}

double Mb(uint64_t bytes) { return bytes / MIB; }

// Whether job and fair ceiling sent the same posts and device commands per block.
bool SameWork(const BenchRow& r)
{
    // The allowances are fixed, not scaled by size: at 64 MiB there are 16384 blocks, so a single
    // additional post per block exceeds the 16 at once. A job that sent less than its ceiling
    // counts as different too.
    const long blocks = static_cast<long>(r.bytes / BLOCK);
    const long extraPosts = r.run.counts.posts - r.fair.counts.posts;
    const long extraCommands = r.run.counts.commands - r.fair.counts.commands;
    // The job's loading steps and status messages are a handful beyond the blocks.
    return extraPosts >= 0 && extraPosts < 16 && extraCommands >= 0 && extraCommands < 64 && blocks > 0;
}

}  // namespace

double FairRatio(const BenchRow& row)
{
    // Both sides move the same bytes, so the throughput ratio is the inverse ratio of the times: a
    // ceiling of 2 s beside a job of 2.5 s gives 0.8.
    return row.run.ok && row.fair.ok ? row.fair.seconds / row.run.seconds : 0;
}

bool RateByTenths(BenchRow& row)
{
    if (!row.run.ok || !row.fair.ok)
        return false;
    std::vector<double> ratios;
    for (int tenth = 0; tenth < 10; ++tenth) {
        // Ten tenths need eleven marks, since each one runs from its own mark to the next. A
        // negative mark is missing, and marks that do not increase would give a zero or negative
        // duration to divide by.
        const double* job = row.run.tenthAt + tenth;
        const double* fair = row.fair.tenthAt + tenth;
        if (job[0] < 0 || fair[0] < 0 || job[1] <= job[0] || fair[1] <= fair[0])
            return false;
        ratios.push_back((fair[1] - fair[0]) / (job[1] - job[0]));
    }
    std::sort(ratios.begin(), ratios.end());
    // With ten sorted values the median is the mean of the fifth and sixth. The row is written
    // only from here on, so an early return leaves it unchanged.
    row.tenthsRatio = (ratios[4] + ratios[5]) / 2;
    row.lowestRatio = ratios.front();
    row.highestRatio = ratios.back();
    return true;
}

void BenchTable::Print(bool serverKnown) const
{
    // The column widths here must match those of the row format at the end of the loop.
    std::printf("%-13s %-7s %-7s %-9s %8s %8s %6s %-13s %6s  %-15s %-15s %-15s %8s  %-20s %s\n", "job", "size",
                "device", "progress", "MiB/s", "fair", "/fair", "(pairs)", "/model", "worker ms/MiB", "host ms/MiB",
                "wineserv ms/MiB", "allocs", "private MB b/d/a", "peak WS MB b/a");
    for (const BenchRow& r : m_rows) {
        const double mibs = r.run.ok ? r.bytes / MIB / r.run.seconds : 0;
        const double fairMibs = r.fair.ok ? r.bytes / MIB / r.fair.seconds : 0;
        // These defaults stay in place wherever a figure does not apply, so a failed run still
        // prints a full row.
        char ratio[16] = "-", range[24] = "", model[16] = "-";
        if (r.run.ok && r.fair.ok)
            std::snprintf(ratio, sizeof(ratio), "%.3f", r.tenthsRatio > 0 ? r.tenthsRatio : FairRatio(r));
        // Square brackets: the range over one pair's tenths.
        if (r.lowestRatio != r.highestRatio)
            std::snprintf(range, sizeof(range), r.tenthsRatio > 0 ? "[%.2f-%.2f]" : "(%.2f-%.2f)", r.lowestRatio,
                          r.highestRatio);
        // modelSeconds stays at -1 for rows without the latency model, which keeps the dash. A
        // charge of 3 s in a job of 4 s prints 0.750.
        if (r.run.ok && r.modelSeconds > 0)
            std::snprintf(model, sizeof(model), "%.3f", r.modelSeconds / r.run.seconds);
        // With the latency model on, the worker spins through every command's wait.
        const std::string worker = CpuPair(r.run.workerCpu, r.fair.workerCpu, r.bytes, !r.model);
        const std::string host = CpuPair(r.run.hostCpu, r.fair.hostCpu, r.bytes, true);
        const std::string server = CpuPair(r.run.serverCpu, r.fair.serverCpu, r.bytes, serverKnown);
        char allocations[24];
        // A first number well above the second means that allocations grow with the image.
        std::snprintf(allocations, sizeof(allocations), "%ld/%ld", r.run.counts.allocations, r.smallJobAllocations);
        const MemoryRange& m = r.run.memory;
        char privateMb[32], peakMb[24];
        std::snprintf(privateMb, sizeof(privateMb), "%.1f/%.1f/%.1f", Mb(m.before.privateBytes),
                      Mb(m.during.privateBytes), Mb(m.after.privateBytes));
        std::snprintf(peakMb, sizeof(peakMb), "%.1f/%.1f", Mb(m.before.peakWorkingSet), Mb(m.after.peakWorkingSet));
        std::printf("%-13s %-7s %-7s %-9s %8.2f %8.2f %6s %-13s %6s  %-15s %-15s %-15s %8s  %-20s %s%s%s\n",
                    r.job.c_str(), Size(r.bytes).c_str(), r.model ? "model" : "instant",
                    r.progressOnChange ? "on-change" : "per block", mibs, fairMibs, ratio, range, model,
                    worker.c_str(), host.c_str(), server.c_str(), allocations, privateMb, peakMb,
                    r.run.ok && r.fair.ok ? "" : "  (a run failed)", SameWork(r) ? "" : "  (work differs)");
    }
}
