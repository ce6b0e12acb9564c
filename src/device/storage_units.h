// The unit in which both channels count the storage they address: the device's areas
// (from the writer file on) and the removable disk's blocks; the core's, as a DWORD.
#pragma once
#include <windows.h>

#include "core/storage_units.h"

constexpr DWORD SECTOR_SIZE = core::SECTOR_SIZE;
constexpr DWORD TRANSFER_BLOCK_SIZE = core::TRANSFER_BLOCK_SIZE;
