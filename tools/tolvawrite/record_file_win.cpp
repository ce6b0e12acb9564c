#include "record_file.h"

#include <windows.h>

#include "framework/handle.h"

std::string CheckRecordFile(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "--json: cannot write to " + path + " (error " + std::to_string(GetLastError()) + ")";
    const CHandle opened(file);
    return "";
}

std::string AppendRecord(const std::string& path, const std::string& line)
{
    // Appending access makes every write land at the end; read access is what the lock
    // asks for.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "cannot open " + path + " (error " + std::to_string(GetLastError()) + ")";
    CHandle owned(file);
    OVERLAPPED whole = {};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return "cannot lock " + path + " (error " + std::to_string(GetLastError()) + ")";
    const std::string text = line + "\n";
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    const DWORD error = GetLastError();
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    if (!ok || written != text.size())
        return "cannot write to " + path + " (error " + std::to_string(error) + ")";
    return "";
}
