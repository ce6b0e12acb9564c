// C_SystemClock: the Windows clock of the vendor command set, the system's tick count
// and its sleep, through volume_io.
#pragma once
#include "core/clock.h"

class C_SystemClock final : public core::Clock {
public:
    uint32_t Ticks() override;
    void Wait(uint32_t milliseconds) override;
};
