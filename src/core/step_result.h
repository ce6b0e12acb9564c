// What one step of a job did, returned by value: the bytes it moved, and when it failed,
// why: the system's code of the failing call, the device command that failed with its
// kind, SCSI status and sense, and where a comparison first differed.
#pragma once
#include <cstdint>

#include "core/device_failure.h"
#include "core/job_report.h"

namespace core {

struct StepResult {
    bool ok = false;
    // A cancel request ended the step, or stood when it failed: the job's end tells the
    // cancel, and the step's failure is no failure of the job.
    bool cancelled = false;
    uint32_t moved = 0;  // the bytes of the step's file done
    // The system's error code of the failing call: the host-side file's, the disk's
    // opening; 0 when no call failed (or the device's request failed: see `failure`).
    uint32_t error = 0;
    DeviceFailure failure;  // the device command that failed the step; none for other reasons
    uint32_t firstDifference = NO_OFFSET;  // the file offset of the first byte that differed
};

}  // namespace core
