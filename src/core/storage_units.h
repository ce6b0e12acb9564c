// The units in which the jobs count what they move: the sector that addresses the
// device's areas and the removable disk, the block a job moves at a time, and the block
// that one vendor command carries.
#pragma once
#include <cstdint>

namespace core {

constexpr uint32_t SECTOR_SIZE = 512;
// What one job step reads from its file, moves and compares at a time.
constexpr uint32_t TRANSFER_BLOCK_SIZE = 4096;
// What one block command of the device moves; a transfer is sent in whole blocks of it.
constexpr uint32_t CHANNEL_BLOCK_LENGTH = 2048;
// The longest step in bytes, and the furthest a disk layout may reach: every length and
// position the jobs hand on is a 32-bit count.
constexpr uint64_t LARGEST_STEP_BYTES = 0xFFFFFFFF;
// The last sector that 32-bit sector addresses reach.
constexpr uint64_t LAST_SECTOR = 0xFFFFFFFF;

}  // namespace core
