// The removable-disk job's plan: up to three image files at byte positions of the disk,
// each written block by block and every block read back and compared; and the refusals of
// a layout that 32-bit positions cannot hold or that the disk is too small for.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/file_lengths.h"
#include "core/plan_step.h"

namespace core {

constexpr char DISK_NO_SIZE[] = "Cannot get flash size";
constexpr char DISK_LAYOUT_TOO_LARGE[] = "Image layout beyond 4GB not supported.";
constexpr char DISK_TOO_SMALL_FORMAT[] = "Flash size (%dMB) not enough.";

// What a disk job works from: one call's arguments.
struct DiskJobSetup {
    std::string image1;
    std::string image2;  // empty: no second image
    std::string image3;  // empty: no third image
    uint32_t image2Offset = 0;
    uint32_t image2Length = 0;  // the room the second image takes before the third
    // The third image's length as the setup found it, or -1 when it could not be opened:
    // that adds nothing to the size the disk needs, and writing the file fails on its own.
    int image3Length = -1;
};

struct DiskPlan {
    std::vector<PlanStep> steps;  // each a Write at a byte address of the disk
    // The disk size the job needs, summed in 64 bits: a layout beyond 4 GiB must be
    // refused, not wrapped into a small size.
    uint64_t requiredBytes = 0;
};

DiskPlan PlanDiskJob(const DiskJobSetup& setup);

// The text that refuses the plan on a disk of `diskBytes`, or an empty text when it fits:
// positions and the required size must stay within 32 bits (`lengths` measured then, the
// files being about to be written), and the disk must hold the required size. A disk whose size is not
// known (nullopt) holds nothing.
std::string DiskSizeRefusal(const DiskPlan& plan, const FileLengths& lengths, std::optional<uint32_t> diskBytes);

// Whether a step of `length` bytes from byte `start` stays within 32-bit positions: a
// file may have grown since the plan, and its sectors must not wrap onto the disk's start.
bool DiskStepFits(uint32_t start, uint64_t length);

}  // namespace core
