#include "core/partition_end.h"

#include "core/storage_units.h"

namespace core {

namespace {

// The first partition entry of a master boot record: its start sector and its count.
constexpr uint32_t MBR_FIRST_START = 0x1C6;
constexpr uint32_t MBR_FIRST_COUNT = 0x1CA;
constexpr uint32_t TYPE1_PARTITION_SHIFT = 32;

uint32_t ReadLe32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

std::optional<uint32_t> PartitionEnd(int storageType, uint32_t index, const uint8_t* block)
{
    const bool type0Record = storageType == 0 && index == 0;
    const bool type1Record = storageType == 1 && index == 1;
    if (!type0Record && !type1Record)
        return std::nullopt;
    uint64_t end = uint64_t{ReadLe32(block + MBR_FIRST_START)} + ReadLe32(block + MBR_FIRST_COUNT);
    if (type1Record)
        end += TYPE1_PARTITION_SHIFT;
    return static_cast<uint32_t>(end > LAST_SECTOR ? LAST_SECTOR : end);
}

}  // namespace core
