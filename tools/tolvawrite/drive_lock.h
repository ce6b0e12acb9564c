// Keeps two tolvawrite processes from driving the same device: held for the whole run.
// A real drive is locked by a named mutex of its letter; a virtual device by a lock file
// beside its state, so that separate state folders (parallel dry runs) do not meet.
#pragma once
#include <string>

#include "owned_handle.h"

class DriveLock {
public:
    DriveLock() = default;
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;

    // Takes the lock of `letter` (at `lockFile` for a virtual device, else by name);
    // empty on success, else one line for the user.
    std::string Take(char letter, const std::string& lockFile);

private:
    OwnedHandle m_handle;
};
