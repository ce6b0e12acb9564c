// A job checked against its files and turned into the arguments of one export call,
// with the files it will move in order (for the progress lines).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "job_request.h"

struct PlannedFile {
    std::string label;  // what the progress line shows: the file's name
    uint32_t bytes;
    std::string path;   // the file on this side: what is written, compared, or read into
    int step = 0;       // its place in the DLL's job report: the device job's step
                        // (0 boot loader to 3 second image), the disk job's image (0 to 2)
};

struct DeviceCall {
    unsigned flags = 0;
    std::string ubpFile, writerFile, sysImage1, sysImage2;  // empty sysImage2: none
    int sysImage1Sectors = 0, sysImage2Sectors = 0;
    bool hasBase = false;  // Write with MODE_HAS_BASE, else WriteSysDiskOnly
    uint32_t sysDiskBase = 0;
    int mode = 0;
    uint32_t diskOffset = 0, ubpAddress = 0;
};

struct DiskCall {
    std::string diskName, image1, image2, image3;  // empty image2, image3: none
    uint32_t image2Offset = 0, image2Length = 0;
};

struct JobPlan {
    JobKind kind = JobKind::Write;
    DeviceCall device;
    DiskCall disk;
    std::vector<PlannedFile> files;

    bool IsDeviceJob() const { return kind != JobKind::Disk; }
    uint64_t TotalBytes() const;
};

// Checks `request` and its files and fills `plan`; returns one line for the user when
// something is wrong. `dllFolder` (with its trailing backslash) is where plain boot
// loader and writer names are looked up, as the DLL looks them up.
std::string PlanJob(const JobRequest& request, const std::string& dllFolder, JobPlan& plan);

// Upload and verify work on the device that a write or load-upload of the same run
// opened: refuses a run where one comes first.
std::string CheckJobOrder(const std::vector<JobRequest>& jobs);
