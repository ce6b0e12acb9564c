// Keeps two tolvawrite processes from driving the same device: an exclusive flock on a
// lock file named for the device's USB port, held from before the device's first command
// to after its last, whether the device was named or found. The kernel lets go of it
// when the process ends, however it ends.
#pragma once
#include <string>

class PortLock {
public:
    PortLock() = default;
    ~PortLock() { Release(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // Takes the lock of `port` (its file in `folder`; empty: the system's folder for
    // locks), letting go of one held before; empty on success, else one line for the
    // user, with `busy` set when another process holds it.
    std::string Take(const std::string& folder, const std::string& port, bool& busy);
    void Release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;  // owned
};

// Whether another process holds the lock of `port` now: a look that takes nothing.
bool PortBusy(const std::string& folder, const std::string& port);
