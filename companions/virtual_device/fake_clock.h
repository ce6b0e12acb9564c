// A clock that does not wait: patches Sleep and GetTickCount of a module. Sleep returns
// at once and advances a virtual tick count; GetTickCount returns the virtual count and
// advances it a little on every call, so a busy wait on it ends quickly. A test whose
// user acts while the module waits in a loop of sleeps can let each sleep take a little
// real time, so that the loop does not run out before the user's act lands.
// Thread-safe; one FakeClock is active at a time; several modules may be attached.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

class FakeClock {
public:
    explicit FakeClock(DWORD startTicks = 0);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    bool Attach(HMODULE module);  // false when the module imports neither function

    void SetTicks(DWORD ticks);  // e.g. just below the wrap of the 32-bit counter
    void SetStepPerCall(DWORD step);  // what each GetTickCount call adds (default 1)
    // Each Sleep also waits for real, up to `ms` (default 0: not at all).
    void SetRealSleepCap(DWORD ms);
    DWORD ticks() const;
    std::vector<DWORD> sleeps() const;  // every Sleep asked for, in order
    void ClearSleeps();

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
