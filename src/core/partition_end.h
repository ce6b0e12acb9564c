// Where the first partition of an image ends, from the master boot record that a block
// read back from the device holds: mode 18 places its second image there.
#pragma once
#include <cstdint>
#include <optional>

namespace core {

// The sector just behind the first partition, when full block `index` of the first image
// holds the record for storage type `storageType`: block 0 on type 0; block 1 on type 1,
// whose partition numbers count from 32 sectors before it. Beyond the 32-bit sectors it
// is the last sector, where no image fits, so that the next step is refused instead of
// wrapping to sector 0. Nothing for any other block or type.
std::optional<uint32_t> PartitionEnd(int storageType, uint32_t index, const uint8_t* block);

}  // namespace core
