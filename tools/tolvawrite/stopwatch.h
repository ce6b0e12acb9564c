// Seconds since construction (or the last Restart), from a clock that never goes back.
#pragma once
#include <chrono>

class Stopwatch {
public:
    Stopwatch() { Restart(); }
    void Restart() { m_start = std::chrono::steady_clock::now(); }
    double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};
