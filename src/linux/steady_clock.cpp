#include "linux/steady_clock.h"

#include <chrono>
#include <thread>

namespace linuxside {

uint32_t SteadyClock::Ticks()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Wraps at 2^32 as the core expects: only differences are used.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void SteadyClock::Wait(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace linuxside
