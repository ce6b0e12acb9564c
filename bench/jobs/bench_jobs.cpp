// The jobs benchmark: every job through the shipped DLL beside its fair ceiling, measured
// in the same run, printed as one table. Run by scripts/bench.sh, which passes the Linux
// process id of the wineserver, so that the window server's CPU is counted.
//
// How a pair is measured. A device job and its fair ceiling run in lockstep (lockstep.h):
// both in flight, taking turns of a few percent of progress, so that both meet the same
// seconds of the machine's load. A disk job and its ceiling run one after the other
// (both drive the one disk of USBDisk.dll), in alternating order. The threads that do
// the runs' work, the job's worker and its ceiling's loop, all run on one CPU, the host's
// thread on the others (cpu_pinning.h). Every run starts from the same files: what
// earlier runs wrote is flushed to disk, the uploads are deleted, and each side has its
// own copy of the image, its own upload (on a RAM file system where one has room, see
// bench_files.h) and its own part of the device's area (the fair ceiling's right behind
// the job's).
//
// MiB/s    the job's throughput, from the export call to its last post (a disk job: to
//          its last message at the host).
// fair     the fair ceiling's throughput: a bare loop of exactly the calls the job must
//          make (see device_runs.h, disk_runs.h) on a thread of its own, to the same host.
// /fair    job / fair ceiling, of the pair with the median ratio, the range over the
//          pairs in round brackets; a row of one pair gives the median over its tenths
//          (the job's time for each tenth of its file against its ceiling's), the range
//          over the tenths in square brackets. /model: the latency model's own time for
//          the commands the job sent (counted in the run: commands x 120 us + bytes /
//          40 MB/s) over the job's time; that ceiling leaves out the file I/O and posts.
// CPU      per MiB, the job's and in brackets the fair ceiling's: the worker thread up to
//          its last post (the device model runs inside it), the host's thread, and the
//          wineserver, which carries every post; in lockstep, the host's and the
//          wineserver's over each side's own turns. With the latency model on, the worker
//          spins through each command's modelled time, so its CPU is not shown.
// progress "per block": the job as it runs by default, a post after every block;
//          "on-change": the job run with HOST_OPTION_PROGRESS_ON_CHANGE and its ceiling
//          alike, a progress post only when the percentage changes.
// allocs   the DLL's heap allocations in the job / in a 16-block job of the same kind.
// memory   the process's private bytes before, at most during, and after the job, and
//          its peak working set before and after (in lockstep: of both sides together).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "TolvaWriter.h"
#include "bench_files.h"
#include "bench_table.h"
#include "device_runs.h"
#include "disk_runs.h"
#include "rig.h"

namespace {

constexpr uint32_t SMALL = 64u << 10;
constexpr uint32_t MODELLED = 16u << 20;  // at the model's speed a larger image costs too long
constexpr uint32_t MEDIUM = 64u << 20;
constexpr uint32_t LARGE = 1u << 30;
constexpr DWORD BLOCK = 4096;

enum class Job { DeviceWrite, DeviceVerify, DeviceUpload, DiskWrite };
constexpr Job ALL_JOBS[] = {Job::DeviceWrite, Job::DeviceVerify, Job::DeviceUpload, Job::DiskWrite};

const char* NameOf(Job job)
{
    switch (job) {
    case Job::DeviceWrite:
        return "device write";
    case Job::DeviceVerify:
        return "device verify";
    case Job::DeviceUpload:
        return "device upload";
    default:
        return "disk write";
    }
}

int ModeOf(Job job)
{
    return job == Job::DeviceWrite ? MODE_WRITE : job == Job::DeviceVerify ? MODE_VERIFY : MODE_UPLOAD;
}

// One row of the table: the job, its size, the device's latency model on or off, how
// many pairs of job and fair ceiling run, and whether progress is posted only on a
// change of the percentage.
struct RowPlan {
    Job job;
    uint32_t bytes;
    bool model;
    int pairs;
    bool progressOnChange;
    bool warmUp;  // a pair runs first and is not counted
    int step;     // a device pair's percent of progress per turn (see lockstep.h)
};

class Bench {
public:
    // `largest`: the longest image of a row.
    Bench(Rig& rig, uint32_t largest) : m_rig(rig), m_files(rig.folder(), 2ull * largest) {}

    // A 16-block run of every job: the allocations that do not grow with the image.
    bool Prepare()
    {
        for (Job job : ALL_JOBS) {
            RunFigures run = Run(job, SMALL, false);
            if (!run.ok) {
                std::printf("the %u-byte %s job failed\n", SMALL, NameOf(job));
                return false;
            }
            m_fixedAllocations[job] = run.counts.allocations;
        }
        return true;
    }

    // Measures one row and adds it to the table.
    void AddRow(const RowPlan& plan)
    {
        m_rig.device().SetLatency(plan.model ? DEVICE_MODEL.microsecondsPerCommand : 0,
                                  plan.model ? DEVICE_MODEL.bytesPerSecond : 0);
        BenchRow row;
        row.job = NameOf(plan.job);
        row.bytes = plan.bytes;
        row.model = plan.model;
        row.progressOnChange = plan.progressOnChange;
        if (plan.warmUp)
            RunPair(plan, 0);  // discarded: the first runs of a row meet the files' pages cold
        // Job and fair ceiling in pairs, in alternating order so that a drift of the
        // machine's load favours neither; the pair with the median ratio makes the row.
        std::vector<BenchRow> pairs;
        for (int round = 0; round < plan.pairs; ++round) {
            BenchRow pair = row;
            const std::pair<RunFigures, RunFigures> runs = RunPair(plan, round);
            pair.run = runs.first;
            pair.fair = runs.second;
            pairs.push_back(pair);
        }
        std::sort(pairs.begin(), pairs.end(),
                  [](const BenchRow& a, const BenchRow& b) { return FairRatio(a) < FairRatio(b); });
        row = pairs[(pairs.size() - 1) / 2];  // of an even count, the lower middle
        if (pairs.size() > 1 || !RateByTenths(row)) {
            row.lowestRatio = FairRatio(pairs.front());
            row.highestRatio = FairRatio(pairs.back());
        }
        m_rig.device().SetLatency(0, 0);
        if (plan.model)
            row.modelSeconds = DEVICE_MODEL.Seconds(row.run.counts.commands, row.run.counts.moved);
        row.smallJobAllocations = m_fixedAllocations[plan.job];
        m_files.RemoveUpload();
        m_table.Add(row);
    }

    // The device's area file grown beforehand to hold the job's image of `bytes` and its
    // fair ceiling's behind it: the first write that reached so far would otherwise pay
    // the file system's allocation, the next one not.
    void GrowDeviceArea(uint32_t bytes)
    {
        m_rig.device().WriteArea(1, 2ull * bytes - BLOCK, std::vector<uint8_t>(BLOCK));
    }

    void Print() const
    {
        std::printf("uploads: %s\n", m_files.UploadsInRam() ? "on the RAM file system (/dev/shm)"
                                                            : "beside the DLL (no RAM file system with room)");
        m_table.Print(m_rig.serverKnown());
    }

private:
    // The job and its fair ceiling: a device job in lockstep with it, the ceiling first
    // in even rounds; a disk job one after the other (both drive the one disk of
    // USBDisk.dll, which knows one caller at a time), the ceiling first in even rounds.
    std::pair<RunFigures, RunFigures> RunPair(const RowPlan& plan, int round)
    {
        if (plan.job != Job::DiskWrite)
            return RunDevicePair(plan, round % 2 == 1);
        std::pair<RunFigures, RunFigures> runs;
        if (round % 2 == 0) {
            runs.second = RunDiskFairCeiling(plan.bytes, plan.progressOnChange);
            runs.first = Run(plan.job, plan.bytes, plan.progressOnChange);
        } else {
            runs.first = Run(plan.job, plan.bytes, plan.progressOnChange);
            runs.second = RunDiskFairCeiling(plan.bytes, plan.progressOnChange);
        }
        return runs;
    }

    std::pair<RunFigures, RunFigures> RunDevicePair(const RowPlan& plan, bool jobFirst)
    {
        Settle(plan.job, plan.bytes);
        const DevicePair pair = {ModeOf(plan.job),  m_files.Image(plan.bytes), m_files.FairImage(plan.bytes),
                                 m_files.Upload(),  m_files.FairUpload(),      plan.progressOnChange,
                                 jobFirst,          plan.step};
        if (pair.image.empty() || pair.fairImage.empty())
            return {};
        m_rig.dll().SetHostOptions(plan.progressOnChange ? HOST_OPTION_PROGRESS_ON_CHANGE : 0);
        std::pair<RunFigures, RunFigures> runs = DeviceJobBesideFairCeiling(m_rig, pair);
        m_rig.dll().SetHostOptions(0);
        return runs;
    }

    // The job through the DLL alone, with the host options that `progressOnChange` asks
    // for and none afterwards. It starts from the same files as every run: what the runs
    // before wrote is on disk, and the uploads are gone.
    RunFigures Run(Job job, uint32_t bytes, bool progressOnChange)
    {
        Settle(job, bytes);
        m_rig.dll().SetHostOptions(progressOnChange ? HOST_OPTION_PROGRESS_ON_CHANGE : 0);
        RunFigures run;
        if (job == Job::DiskWrite) {
            const DiskLayout& layout = Layout(bytes);
            if (!layout.disk.empty())
                run = DiskJob(m_rig, layout);
        } else {
            const std::string image = m_files.Image(bytes);
            if (!image.empty())
                run = DeviceJob(m_rig, ModeOf(job), image, m_files.Upload());
        }
        m_rig.dll().SetHostOptions(0);
        return run;
    }

    // Writeback of an earlier run's pages, or the truncation of its upload, would
    // otherwise land in whichever run comes next.
    void Settle(Job job, uint32_t bytes)
    {
        m_rig.FlushDeviceAreas();
        m_files.RemoveUpload();
        if (job == Job::DiskWrite && !Layout(bytes).disk.empty())
            FlushToDisk(Layout(bytes).disk);
    }

    RunFigures RunDiskFairCeiling(uint32_t bytes, bool progressOnChange)
    {
        Settle(Job::DiskWrite, bytes);
        const DiskLayout& layout = Layout(bytes);
        return layout.disk.empty() ? RunFigures() : DiskFairCeiling(m_rig, layout, progressOnChange);
    }

    const DiskLayout& Layout(uint32_t bytes)
    {
        auto found = m_layouts.find(bytes);
        if (found == m_layouts.end())
            found = m_layouts.emplace(bytes, m_files.Disk(bytes)).first;
        return found->second;
    }

    Rig& m_rig;
    BenchFiles m_files;
    std::map<uint32_t, DiskLayout> m_layouts;
    std::map<Job, long> m_fixedAllocations;
    BenchTable m_table;
};

}  // namespace

int main(int argc, char** argv)
{
    const DWORD serverPid = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 0;
    LARGE_INTEGER t0, t1, frequency;
    QueryPerformanceCounter(&t0);
    Rig rig(serverPid);
    if (const char* problem = rig.problem()) {
        std::printf("%s\n", problem);
        return 1;
    }
    Bench bench(rig, LARGE);
    if (!bench.Prepare())
        return 1;
    // A row per call; the device's rows in the order write, verify, upload, since the
    // later ones read what the write left on the device. Beside each default row at
    // 16 and 64 MiB, the same job with progress posted only on a change; at the model's
    // speed with one pair, which keeps the bench within its time; at 64 MiB with many
    // pairs: they are short, and one pair's ratio wanders by a tenth and more with what
    // else the machine does in its second, so that the median of a few is not yet the
    // job's; the disk's pairs as well. Turns of about a tenth of a second: every 5% at
    // the model's speed, 10% at 64 MiB, 2% at 1 GiB.
    bench.GrowDeviceArea(MODELLED);
    for (Job job : {Job::DeviceWrite, Job::DeviceVerify, Job::DeviceUpload}) {
        bench.AddRow({job, MODELLED, true, 3, false, false, 5});
        bench.AddRow({job, MODELLED, true, 1, true, false, 5});
    }
    bench.GrowDeviceArea(MEDIUM);
    for (Job job : {Job::DeviceWrite, Job::DeviceVerify, Job::DeviceUpload}) {
        bench.AddRow({job, MEDIUM, false, 15, false, true, 10});
        bench.AddRow({job, MEDIUM, false, 21, true, true, 10});
    }
    bench.GrowDeviceArea(LARGE);
    for (Job job : {Job::DeviceWrite, Job::DeviceVerify, Job::DeviceUpload})
        bench.AddRow({job, LARGE, false, 1, false, false, 2});
    bench.AddRow({Job::DiskWrite, MEDIUM, false, 9, false, true, 0});
    bench.AddRow({Job::DiskWrite, MEDIUM, false, 9, true, true, 0});

    std::printf("latency model: %.0f us per command, %.0f MB/s of data; %s\n", DEVICE_MODEL.microsecondsPerCommand,
                DEVICE_MODEL.bytesPerSecond / 1e6,
                rig.serverKnown() ? "wineserver CPU read from /proc" : "wineserver CPU unknown (no pid given)");
    bench.Print();
    QueryPerformanceCounter(&t1);
    QueryPerformanceFrequency(&frequency);
    std::printf("%.0f s in all\n", double(t1.QuadPart - t0.QuadPart) / double(frequency.QuadPart));
    return 0;
}
