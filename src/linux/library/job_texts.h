// The library's own texts beside the core's: what the DLL's exports say at a call, and
// the Linux side's notices.
#pragma once
#include <string>

#include "linux/sg_transport.h"

namespace linuxside {

constexpr char JOB_STILL_RUNNING[] = "The previous job of this kind is still running.";
constexpr char NO_WORKER[] = "The job cannot start: no worker thread.";

// "Cannot open /dev/sg2 (port 2-1.3): Permission denied"
std::string OpenFailureLine(const OpenFailure& failure);

}  // namespace linuxside
