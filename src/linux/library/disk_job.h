// DiskJob: the removable-disk job of the Linux library (TolvaWriteToRemovableDisk) on a
// block device node. A name the disk judgement refuses is refused at the call, with the
// judgement's line, before anything is set up; a node not there yet is left to the job,
// which looks for it as the DLL's job looks for its disk. The images themselves are the
// core's runner.
#pragma once
#include <atomic>

#include "core/clock.h"
#include "core/disk_plan.h"
#include "core/job_report.h"
#include "linux/block_disk.h"
#include "linux/library/job_worker.h"
#include "linux/library/report_store.h"
#include "linux/library/status_callback.h"

namespace linuxside {

struct DiskCall {
    const char* diskName = nullptr;
    unsigned flags = 0;
    const char* image1Path = nullptr;
    int image2Offset = 0;
    const char* image2Path = nullptr;
    int image2Length = 0;
    const char* image3Path = nullptr;
};

// What a disk job works with; none of it is owned.
struct DiskJobWorld {
    core::Clock& clock;
    const DiskView& view;
    ReportStore& reports;
};

class DiskJob {
public:
    explicit DiskJob(const DiskJobWorld& world) : m_world(world), m_disk(world.view) {}
    DiskJob(const DiskJob&) = delete;
    DiskJob& operator=(const DiskJob&) = delete;

    int Call(const DiskCall& call, StatusCallback status, unsigned hostOptions, bool wait,
             std::atomic<uint32_t>& serials);
    JobWorker& worker() { return m_worker; }

private:
    void Run(StatusCallback status, unsigned hostOptions);

    DiskJobWorld m_world;
    BlockDisk m_disk;
    core::JobReport m_report;
    std::string m_diskName;
    core::DiskPlan m_plan;
    // Last, so that it is destroyed first: a worker still running is stopped and joined
    // while everything it uses is alive.
    JobWorker m_worker;
};

// The length of a file as a 32-bit int, as the DLL's file-length helper gives it: the low
// 32 bits, -1 when the file cannot be opened.
int FileLength32(const char* path);

}  // namespace linuxside
