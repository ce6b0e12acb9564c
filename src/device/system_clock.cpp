#include "device/system_clock.h"

#include "core/block_path.h"
#include "device/volume_io.h"

TOLVA_BLOCK_PATH uint32_t C_SystemClock::Ticks() { return volume_io::Ticks(); }

void C_SystemClock::Wait(uint32_t milliseconds) { volume_io::Wait(milliseconds); }
