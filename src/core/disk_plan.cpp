#include "core/disk_plan.h"

#include <cstdio>

#include "core/storage_units.h"

namespace core {

namespace {

PlanStep ImageStep(int index, const std::string& file, uint32_t start)
{
    PlanStep step;
    step.step = index;
    step.file = file;
    step.address = start;
    return step;
}

std::string TooSmallText(uint32_t diskBytes)
{
    char text[sizeof(DISK_TOO_SMALL_FORMAT) + 16];
    std::snprintf(text, sizeof(text), DISK_TOO_SMALL_FORMAT, static_cast<int>(diskBytes >> 20));
    return text;
}

}  // namespace

DiskPlan PlanDiskJob(const DiskJobSetup& setup)
{
    DiskPlan plan;
    plan.requiredBytes = uint64_t{setup.image2Offset} + setup.image2Length;
    if (setup.image3Length != -1)
        plan.requiredBytes += static_cast<uint32_t>(setup.image3Length);
    plan.steps.push_back(ImageStep(0, setup.image1, 0));
    // The layout check keeps these positions within 32 bits before any of them is used.
    uint32_t position = setup.image2Offset;
    if (!setup.image2.empty()) {
        plan.steps.push_back(ImageStep(1, setup.image2, position));
        position += setup.image2Length;
    }
    if (!setup.image3.empty())
        plan.steps.push_back(ImageStep(2, setup.image3, position));
    return plan;
}

bool DiskStepFits(uint32_t start, uint64_t length) { return start + length <= LARGEST_STEP_BYTES; }

std::string DiskSizeRefusal(const DiskPlan& plan, const FileLengths& lengths, std::optional<uint32_t> diskBytes)
{
    if (!diskBytes)
        return DISK_NO_SIZE;
    bool fits = plan.requiredBytes <= LARGEST_STEP_BYTES;
    for (const PlanStep& step : plan.steps)
        fits = DiskStepFits(step.address, lengths.LengthOf(step.file)) && fits;
    if (!fits)
        return DISK_LAYOUT_TOO_LARGE;
    if (*diskBytes < plan.requiredBytes)
        return TooSmallText(*diskBytes);
    return {};
}

}  // namespace core
