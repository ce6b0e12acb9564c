// The device job's plan: from one call's arguments, as the job keeps them, to its steps
// in order, or to the refusal that stops the job before anything moves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/device_texts.h"
#include "core/file_lengths.h"
#include "core/job_modes.h"
#include "core/plan_step.h"

namespace core {

// Refusals of a job before anything moves: addresses that would wrap round to the start
// of the device's memory or area, and files whose length is no 32-bit count.
constexpr char LAYOUT_BEYOND_32_BITS[] = "Device layout beyond 32-bit addresses not supported.";
constexpr char FILE_4GB_OR_MORE[] = "File of 4GB or more not supported.";

// What a device job works from: the call's arguments after the setup's rules (the
// operation taken out of the mode, names resolved, names a mode does not set kept from
// the job before).
struct DeviceJobSetup {
    int operation = OPERATION_WRITE;
    std::string ubpPath;
    std::string writerPath;
    std::string sysImage1;
    std::string sysImage2;
    std::string upload1File;
    std::string upload2File;
    int sysImage1Sectors = 0;
    int sysImage2Sectors = 0;
    uint32_t sysDiskBase = 0;  // 0 unless the mode gives a start sector
    uint32_t diskOffset = 0;   // bytes: the writer file's place, the system area's base
    uint32_t ubpAddress = 0;
    bool erase = false;
    int storageType = 1;       // the flags' media type: where mode 18 finds the partition table
};

struct DevicePlan {
    const char* refusal = nullptr;  // non-null: the job stops with this text, no step runs
    const DeviceJobTexts* texts = nullptr;  // the job's own: its end
    std::vector<PlanStep> steps;
};

// The plan of a device job; `lengths` are asked for the steps' files in step order, and
// not beyond the first refusal.
DevicePlan PlanDeviceJob(const DeviceJobSetup& setup, const FileLengths& lengths);

// Whether the job's second image is due: it has a name and a sector count.
bool SecondImageDue(const DeviceJobSetup& setup);

// The bytes a step is to move as far as the job can tell before it starts: its file's
// length, or for a read-back without a source file the setup's sector count.
uint64_t PlannedLength(const DeviceJobSetup& setup, const PlanStep& step, const FileLengths& lengths);

}  // namespace core
