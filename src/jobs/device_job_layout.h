// Where the device job's data lands, and which layouts it refuses: every address the
// device is given is 32 bits wide, so a step whose addresses run past the end of that
// range would wrap round to its start and land on what is there.
#pragma once
#include <windows.h>

// The longest step in bytes: every length of a step is a 32-bit count.
constexpr unsigned long long LARGEST_STEP_BYTES = 0xFFFFFFFF;

// The bytes of a sector count, or 0 (a length the channel refuses) for a count whose
// bytes do not fit 32 bits.
DWORD SectorBytes(int sectors);

// Whether `length` bytes from `first` keep every address within 32 bits: byte addresses
// in the boot loader step, sectors in the others, counted in the channel's whole
// 2048-byte units (the fill behind a last block lands too).
bool StepFitsAddresses(int step, DWORD first, unsigned long long length);

// The sector `sectors` behind `start`; false when it lies beyond the 32-bit range.
bool SectorBehind(DWORD start, int sectors, DWORD* behind);
