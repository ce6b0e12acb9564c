// One step of a job's plan: one host-side file moved to, from or against the device or
// disk, with everything the runner needs to know about it before it starts.
#pragma once
#include <cstdint>
#include <string>

#include "core/device_texts.h"

namespace core {

enum class Direction : uint8_t {
    Write,    // the file onto the device or disk
    Read,     // the device's data into the file
    Compare,  // the device's data against the file
};

constexpr int AREA_NONE = -1;  // the device's memory, no storage area
constexpr int AREA_LOADER = 0;
constexpr int AREA_SYSTEM = 1;

struct PlanStep {
    int step = 0;                 // the report's index of the file
    // The step's file as the job names it, in its report and its texts: read from for
    // Write and Compare; for Read it gives the length, where it can be opened.
    std::string file;
    std::string output;           // Read: the file the data go to
    Direction direction = Direction::Write;
    uint32_t address = 0;         // a byte address in the device's memory, else a sector
    int area = AREA_NONE;         // the area selected before the blocks
    uint32_t areaBase = 0;        // AREA_SYSTEM: the area's base sector
    uint64_t length = 0;          // the bytes planned, as far as known before the step
    bool runAfter = false;        // the device starts what the step loaded
    bool erase = false;           // the flash is erased before the blocks
    const DeviceJobTexts* texts = nullptr;  // device steps: the texts the step shows
};

}  // namespace core
