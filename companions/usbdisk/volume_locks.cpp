/*
 * Locks volumes through device control codes and keeps their handles in m_volumes, which is what
 * keeps the locks alive. Take is all or nothing: it opens, locks and dismounts one letter after
 * another and undoes the earlier ones at the first failure. A caller with a handle of its own uses
 * LockHandle and UnlockHandle, and nothing of that is kept here.
 */
#include "volume_locks.h"

#include <winioctl.h>

#include "disk_name.h"

namespace {

bool Control(HANDLE volume, DWORD code)
{
    DWORD returned = 0;
    return DeviceIoControl(volume, code, nullptr, 0, nullptr, 0, &returned, nullptr) != FALSE;
}

}  // namespace

HANDLE VolumeLocks::Locked(char letter, DWORD* error, bool* opened)
{
    *opened = false;
    CHandle volume(CreateFileA(VolumePath(letter).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!volume) {
        *error = GetLastError();
        return INVALID_HANDLE_VALUE;
    }
    *opened = true;
    // Dismounting is left to Take, which can then report it apart from a failed lock. On success
    // the handle passes to the caller, who must close it.
    return LockHandle(volume.Get(), false, error) ? volume.Release() : INVALID_HANDLE_VALUE;
}

bool VolumeLocks::LockHandle(HANDLE volume, bool dismount, DWORD* error)
{
    // Windows' own readers (the indexer, the shell's thumbnails) let go within moments;
    // a file a program keeps open does not, and the job must not wait for it long.
    const DWORD start = GetTickCount();
    while (!Control(volume, FSCTL_LOCK_VOLUME)) {
        *error = GetLastError();
        // The unsigned difference stays right when the tick count wraps. After a late success
        // *error still holds the code of the last failed try, so only the return value counts.
        if (GetTickCount() - start >= RETRY_MS)
            return false;
        Sleep(RETRY_STEP_MS);
    }
    if (dismount && !Control(volume, FSCTL_DISMOUNT_VOLUME)) {
        *error = GetLastError();
        // The handle stays open with the caller, so the lock would outlive this failure if it were
        // not undone here.
        Control(volume, FSCTL_UNLOCK_VOLUME);
        return false;
    }
    return true;
}

void VolumeLocks::UnlockHandle(HANDLE volume) { Control(volume, FSCTL_UNLOCK_VOLUME); }

bool VolumeLocks::Take(const std::string& letters, bool dismount, DWORD* error, std::string* text)
{
    for (char letter : letters) {
        bool opened = false;
        CHandle volume(Locked(letter, error, &opened));
        if (!volume) {
            const DWORD code = *error;
            Release();
            *error = code;
            *text = std::string(1, letter) + ": " +
                    (opened ? "cannot be locked: a program has a file open on it; close it (error "
                            : "cannot be opened to lock it (error ") +
                    std::to_string(code) + ")";
            return false;
        }
        if (dismount && !Control(volume.Get(), FSCTL_DISMOUNT_VOLUME)) {
            // Saved before the unlocking below, which makes system calls of its own.
            const DWORD code = GetLastError();
            // This volume is not in m_volumes yet, so Release would miss it; it is undone by hand.
            UnlockHandle(volume.Get());
            volume.Reset();
            Release();
            *error = code;
            *text = std::string(1, letter) + ": cannot be dismounted (error " + std::to_string(code) + ")";
            return false;
        }
        m_volumes.push_back(std::move(volume));
    }
    return true;
}

void VolumeLocks::Release()
{
    // Unlocked while the handles are open; clearing the list then closes them. An empty list is
    // fine, so a second Release does nothing.
    for (CHandle& volume : m_volumes)
        UnlockHandle(volume.Get());
    m_volumes.clear();
}
