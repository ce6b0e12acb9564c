// Keeps two tolvawrite processes from driving the same device: held from before the
// device's first command to after its last, whether the device was named or found.
// A real drive is locked by a named mutex of its letter; a virtual device by a lock file
// beside its state, so that separate state folders (parallel dry runs) do not meet.
#pragma once
#include <string>

#include "framework/handle.h"

class DriveLock {
public:
    DriveLock() = default;
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;

    // Takes the lock of `letter` (at `lockFile` for a virtual device, else by name),
    // letting go of one held before; empty on success, else one line for the user, with
    // `busy` set when another process holds it.
    std::string Take(char letter, const std::string& lockFile, bool& busy);
    void Release() { m_handle.Reset(); }
    bool held() const { return bool(m_handle); }

private:
    CHandle m_handle;
};

// Whether another process holds the lock of `letter` now: a look only, that keeps and
// makes nothing.
bool DriveBusy(char letter, const std::string& lockFile);
