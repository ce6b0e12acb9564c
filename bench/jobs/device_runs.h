// The device job through the shipped DLL, and its fair ceiling: a loop on a thread of
// its own that makes exactly the calls every correct job must make per block (the file
// read or write, the three device commands through the same virtual device and latency
// model, each timed against its time-out on the DLL's own clock, the compare of a
// verification, the status text copy and one post to the same host window), and nothing
// else.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "rig.h"

// The latency model of the virtual device in the runs that use it: every command
// costs 120 us, and its data moves at 40 MB/s.
struct LatencyModel {
    double microsecondsPerCommand;
    double bytesPerSecond;
    // What the model charges for `commands` commands that moved `bytes`.
    double Seconds(long commands, uint64_t bytes) const
    {
        return commands * microsecondsPerCommand / 1e6 + static_cast<double>(bytes) / bytesPerSecond;
    }
};
constexpr LatencyModel DEVICE_MODEL = {120.0, 40e6};

// `image` is the first system image of a write, the comparison file of a verification
// and the length reference of an upload, which lands in `upload`.
RunFigures DeviceJob(Rig& rig, int mode, const std::string& image, const std::string& upload);

// A job beside its fair ceiling, measured in lockstep.
struct DevicePair {
    int mode;
    std::string image;
    std::string fairImage;   // the same bytes: the job holds its image for itself
    std::string upload;      // the job's upload
    std::string fairUpload;  // the fair ceiling's: both are in flight at once
    bool progressOnChange;   // the job runs with HOST_OPTION_PROGRESS_ON_CHANGE, its ceiling posts alike
    bool jobFirst;           // or the ceiling first; a write always goes first
    int step;                // percent of progress per turn
};
// The job's figures and its fair ceiling's, in that order.
std::pair<RunFigures, RunFigures> DeviceJobBesideFairCeiling(Rig& rig, const DevicePair& pair);
