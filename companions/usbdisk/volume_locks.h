// The volumes of a disk held locked (FSCTL_LOCK_VOLUME) and, for a write, dismounted
// (FSCTL_DISMOUNT_VOLUME): Windows refuses writes inside a mounted volume, and a file
// system that stayed mounted would write its own view back over the new bytes. A lock
// holds while its handle is open; Release (or the destructor) unlocks and closes them.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "framework/handle.h"

class VolumeLocks {
public:
    // How long a lock is tried again while a program still has a file open on the volume.
    static constexpr DWORD RETRY_MS = 3000;
    static constexpr DWORD RETRY_STEP_MS = 100;

    VolumeLocks() = default;
    ~VolumeLocks() { Release(); }
    VolumeLocks(const VolumeLocks&) = delete;
    VolumeLocks& operator=(const VolumeLocks&) = delete;

    // Locks each letter's volume and, with `dismount`, dismounts it. False at the first
    // that fails, with every lock taken so far released, `*error` the system's code and
    // `*text` a line that names the volume.
    bool Take(const std::string& letters, bool dismount, DWORD* error, std::string* text);
    // Unlocks and closes every volume held.
    void Release();

    // Locks `volume` (a handle of the caller's, which stays the caller's), retried for
    // RETRY_MS, and with `dismount` dismounts it; false with the system's code.
    static bool LockHandle(HANDLE volume, bool dismount, DWORD* error);
    static void UnlockHandle(HANDLE volume);

private:
    // One volume, locked with retries; INVALID_HANDLE_VALUE on failure (the code in *error).
    static HANDLE Locked(char letter, DWORD* error, bool* opened);

    std::vector<CHandle> m_volumes;
};
