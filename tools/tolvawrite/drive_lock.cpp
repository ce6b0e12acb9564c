#include "drive_lock.h"

#include <windows.h>

std::string DriveLock::Take(char letter, const std::string& lockFile, bool& busy)
{
    Release();
    busy = false;
    const std::string drive = std::string(1, letter) + ":";
    const std::string held = "the device on " + drive + " is being driven by another tolvawrite";
    if (!lockFile.empty()) {
        // No sharing: a second open fails while this handle lives; the system closes it
        // with the process however that ends.
        HANDLE file = CreateFileA(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            busy = error == ERROR_SHARING_VIOLATION;
            return busy ? held : "cannot open the lock file " + lockFile + " (error " + std::to_string(error) + ")";
        }
        m_handle.Reset(file);
        return "";
    }
    const std::string name = "Local\\TolvaWrite-drive-" + std::string(1, letter);
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    if (!mutex)
        return "cannot create the lock " + name + " (error " + std::to_string(GetLastError()) + ")";
    CHandle owned(mutex);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another process made it: it is ours only if that one has ended (abandoned).
        const DWORD wait = WaitForSingleObject(mutex, 0);
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
            busy = true;
            return held;
        }
    }
    m_handle = std::move(owned);
    return "";
}

bool DriveBusy(char letter, const std::string& lockFile)
{
    if (!lockFile.empty()) {
        HANDLE file = CreateFileA(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const CHandle opened(file);
            return false;
        }
        return GetLastError() == ERROR_SHARING_VIOLATION;
    }
    const std::string name = "Local\\TolvaWrite-drive-" + std::string(1, letter);
    HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    if (!mutex)
        return false;  // nobody made it: nobody holds it
    const CHandle opened(mutex);
    const DWORD wait = WaitForSingleObject(mutex, 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED)
        ReleaseMutex(mutex);
    return wait == WAIT_TIMEOUT;
}

