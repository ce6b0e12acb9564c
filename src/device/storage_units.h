// The unit in which both channels count the storage they address: the device's areas
// (from the writer file on) and the removable disk's blocks.
#pragma once
#include <windows.h>

constexpr DWORD SECTOR_SIZE = 512;
