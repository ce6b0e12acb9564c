// Where the device job's data lands: every address the device is given is 32 bits wide,
// so a step whose addresses run past the end of that range would wrap round to its start
// and land on what is there.
#pragma once
#include <cstdint>

namespace core {

// The bytes of a sector count, or 0 (a length the channel refuses) for a count whose
// bytes do not fit 32 bits.
uint32_t SectorBytes(int sectors);

// Whether `length` bytes from `first` keep every address within 32 bits: byte addresses
// in the boot loader step, sectors in the others, counted in the channel's whole
// 2048-byte units (the fill behind a last block lands too).
bool StepFitsAddresses(int step, uint32_t first, uint64_t length);

// The sector `sectors` behind `start`; false when it lies beyond the 32-bit range.
bool SectorBehind(uint32_t start, int sectors, uint32_t* behind);

}  // namespace core
