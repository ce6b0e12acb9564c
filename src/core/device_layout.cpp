#include "core/device_layout.h"

#include "core/job_modes.h"
#include "core/storage_units.h"

namespace core {

namespace {

constexpr uint64_t ADDRESS_RANGE = uint64_t{1} << 32;

}  // namespace

uint32_t SectorBytes(int sectors)
{
    const auto count = static_cast<uint32_t>(sectors);
    return count > 0xFFFFFFFFu / SECTOR_SIZE ? 0 : count * SECTOR_SIZE;
}

bool StepFitsAddresses(int step, uint32_t first, uint64_t length)
{
    const uint64_t sent = (length + CHANNEL_BLOCK_LENGTH - 1) / CHANNEL_BLOCK_LENGTH * CHANNEL_BLOCK_LENGTH;
    const uint64_t span = step == STEP_UBP ? sent : sent / SECTOR_SIZE;
    return first + span <= ADDRESS_RANGE;
}

bool SectorBehind(uint32_t start, int sectors, uint32_t* behind)
{
    const uint64_t sector = uint64_t{start} + static_cast<uint32_t>(sectors);
    if (sector >= ADDRESS_RANGE)
        return false;
    *behind = static_cast<uint32_t>(sector);
    return true;
}

}  // namespace core
