#include "device_log.h"

#include "host_system.h"

namespace {

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += kFolderSeparator;
    return folder;
}

}  // namespace

DeviceLog::~DeviceLog() { Close(); }

std::string DeviceLog::Open(const std::string& dir, const std::string& runId, const std::string& device,
                            const std::string& tag)
{
    Close();
    // The records name the file in full: they outlive the folder the run started in.
    m_path = WithSlash(FullPath(dir)) + runId + "-" + device + "-" + tag + ".log";
    // Binary: lines end with a line feed alone, as on the console.
    m_file = std::fopen(m_path.c_str(), "wb");
    if (!m_file)
        return "--log-dir: cannot create " + m_path + " (error " + std::to_string(LastSystemError()) + ")";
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
    const PathFacts facts = LookAt(dir);
    if (facts.exists)
        return facts.folder ? "" : "--log-dir: " + dir + " is a file, not a folder";
    if (!MakeFolder(dir))
        return "--log-dir: cannot make the folder " + dir + " (error " + std::to_string(LastSystemError()) + ")";
    return "";
}
