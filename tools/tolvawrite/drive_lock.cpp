#include "drive_lock.h"

#include <windows.h>

std::string DriveLock::Take(char letter, const std::string& lockFile)
{
    const std::string drive = std::string(1, letter) + ":";
    const std::string busy = "the device on " + drive + " is being driven by another tolvawrite";
    if (!lockFile.empty()) {
        // No sharing: a second open fails while this handle lives; the system closes it
        // with the process however that ends.
        HANDLE file = CreateFileA(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return error == ERROR_SHARING_VIOLATION
                       ? busy
                       : "cannot open the lock file " + lockFile + " (error " + std::to_string(error) + ")";
        }
        m_handle = OwnedHandle(file);
        return "";
    }
    const std::string name = "Local\\TolvaWrite-drive-" + std::string(1, letter);
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    if (!mutex)
        return "cannot create the lock " + name + " (error " + std::to_string(GetLastError()) + ")";
    const bool mine = GetLastError() != ERROR_ALREADY_EXISTS;
    m_handle = OwnedHandle(mutex);
    if (!mine) {
        // Another process made it: it is ours only if that one has ended (abandoned).
        const DWORD wait = WaitForSingleObject(mutex, 0);
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED)
            return busy;
    }
    return "";
}
