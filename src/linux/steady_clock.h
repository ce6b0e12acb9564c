// The core's clock on Linux: the monotonic clock, which no change of the wall time moves.
#pragma once
#include "core/clock.h"

namespace linuxside {

class SteadyClock : public core::Clock {
public:
    uint32_t Ticks() override;
    void Wait(uint32_t milliseconds) override;
};

}  // namespace linuxside
