#include "device_log.h"

#include <windows.h>

namespace {

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder;
}

}  // namespace

DeviceLog::~DeviceLog() { Close(); }

std::string DeviceLog::Open(const std::string& dir, const std::string& runId, char letter, const std::string& tag)
{
    Close();
    // The records name the file in full: they outlive the folder the run started in.
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(dir.c_str(), sizeof full, full, nullptr);
    m_path = WithSlash(n > 0 && n < sizeof full ? std::string(full, n) : dir) + runId + "-" + letter + "-" + tag + ".log";
    // Binary: lines end with a line feed alone, as on the console.
    m_file = std::fopen(m_path.c_str(), "wb");
    if (!m_file)
        return "--log-dir: cannot create " + m_path + " (error " + std::to_string(GetLastError()) + ")";
    return "";
}

std::string DeviceLog::Close()
{
    if (!m_file)
        return "";
    const bool failed = std::ferror(m_file) != 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return failed || !closed ? "--log-dir: cannot write all of " + m_path : "";
}

std::string CheckLogDir(const std::string& dir)
{
    const DWORD attributes = GetFileAttributesA(dir.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? "" : "--log-dir: " + dir + " is a file, not a folder";
    if (!CreateDirectoryA(dir.c_str(), nullptr))
        return "--log-dir: cannot make the folder " + dir + " (error " + std::to_string(GetLastError()) + ")";
    return "";
}
