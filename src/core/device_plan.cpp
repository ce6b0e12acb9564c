#include "core/device_plan.h"

#include "core/call_refusals.h"
#include "core/device_layout.h"
#include "core/job_modes.h"
#include "core/storage_units.h"

namespace core {

namespace {

Direction DirectionOf(int operation)
{
    if (ReadsBack(operation))
        return Direction::Read;
    return operation == OPERATION_VERIFY ? Direction::Compare : Direction::Write;
}

// The boot loader into the device's memory, started after it; then the writer file into
// area 0. Both are writes, whichever operation follows them, and show the write's texts.
void AddLoadingSteps(const DeviceJobSetup& setup, std::vector<PlanStep>& steps)
{
    PlanStep ubp;
    ubp.step = STEP_UBP;
    ubp.file = setup.ubpPath;
    ubp.address = setup.ubpAddress;
    ubp.runAfter = true;
    ubp.texts = TextsForMode(OPERATION_WRITE);
    steps.push_back(ubp);
    if (setup.writerPath.empty())
        return;
    PlanStep writer = ubp;
    writer.step = STEP_WRITER;
    writer.file = setup.writerPath;
    writer.address = setup.diskOffset / SECTOR_SIZE;
    writer.area = AREA_LOADER;
    writer.areaBase = writer.address;
    steps.push_back(writer);
}

PlanStep ImageStep(const DeviceJobSetup& setup, int step, uint32_t sector)
{
    const bool first = step == STEP_SYSIMAGE1;
    PlanStep image;
    image.step = step;
    image.file = first ? setup.sysImage1 : setup.sysImage2;
    image.direction = DirectionOf(setup.operation);
    if (image.direction == Direction::Read)
        image.output = first ? setup.upload1File : setup.upload2File;
    image.address = sector;
    // The second image stays in the area the first one selected.
    if (first) {
        image.area = AREA_SYSTEM;
        image.areaBase = setup.diskOffset / SECTOR_SIZE;
        image.erase = setup.operation == OPERATION_WRITE && setup.erase;
    }
    image.texts = TextsForMode(setup.operation);
    return image;
}

// The lengths of the steps, measured in order and checked against the 32-bit counts and
// addresses; the first that does not fit refuses the job.
const char* MeasureSteps(const DeviceJobSetup& setup, std::vector<PlanStep>& steps, const FileLengths& lengths)
{
    for (PlanStep& step : steps) {
        step.length = PlannedLength(setup, step, lengths);
        if (step.length > LARGEST_STEP_BYTES)
            return FILE_4GB_OR_MORE;
        if (!StepFitsAddresses(step.step, step.address, step.length))
            return LAYOUT_BEYOND_32_BITS;
    }
    return nullptr;
}

}  // namespace

bool SecondImageDue(const DeviceJobSetup& setup) { return setup.sysImage2Sectors != 0 && !setup.sysImage2.empty(); }

uint64_t PlannedLength(const DeviceJobSetup& setup, const PlanStep& step, const FileLengths& lengths)
{
    const int sectors = step.step == STEP_SYSIMAGE2 ? setup.sysImage2Sectors : setup.sysImage1Sectors;
    const bool readBack = step.direction == Direction::Read;
    // Mode 18 never opens the images it reads back: the sector counts alone tell.
    if (readBack && setup.operation == OPERATION_LOAD_UPLOAD)
        return SectorBytes(sectors);
    const uint64_t length = lengths.LengthOf(step.file);
    return readBack && length == 0 ? SectorBytes(sectors) : length;
}

DevicePlan PlanDeviceJob(const DeviceJobSetup& setup, const FileLengths& lengths)
{
    DevicePlan plan;
    plan.texts = TextsForMode(setup.operation);
    if (!plan.texts) {
        plan.refusal = MODE_REFUSAL;
        return plan;
    }
    uint32_t image2Sector = 0;
    if (SecondImageDue(setup) && !SectorBehind(setup.sysDiskBase, setup.sysImage1Sectors, &image2Sector)) {
        plan.refusal = LAYOUT_BEYOND_32_BITS;
        return plan;
    }
    if (LoadsFiles(setup.operation))
        AddLoadingSteps(setup, plan.steps);
    plan.steps.push_back(ImageStep(setup, STEP_SYSIMAGE1, setup.sysDiskBase));
    if (SecondImageDue(setup))
        plan.steps.push_back(ImageStep(setup, STEP_SYSIMAGE2, image2Sector));
    plan.refusal = MeasureSteps(setup, plan.steps, lengths);
    if (plan.refusal)
        plan.steps.clear();
    return plan;
}

}  // namespace core
