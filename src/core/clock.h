// How the core tells and spends time: the waits between attempts and polls, and the
// time-out of a request.
#pragma once
#include <cstdint>

namespace core {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since some start, wrapping at 2^32 (differences stay right).
    virtual uint32_t Ticks() = 0;
    virtual void Wait(uint32_t milliseconds) = 0;
};

}  // namespace core
