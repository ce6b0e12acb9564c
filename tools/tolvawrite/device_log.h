// --log-dir DIR: each device's whole output in a file of its own, as plain lines (a
// progress line at every tenth of a file), named in the device's records. The file's
// name tells the run, the drive and which device of the run it was.
#pragma once
#include <cstdio>
#include <string>

class DeviceLog {
public:
    DeviceLog() = default;
    ~DeviceLog();
    DeviceLog(const DeviceLog&) = delete;
    DeviceLog& operator=(const DeviceLog&) = delete;

    // Creates DIR\RUNID-DEVICE-TAG.log (DEVICE: "E", "1-1"); empty on success, else one
    // line for the user.
    std::string Open(const std::string& dir, const std::string& runId, const std::string& device,
                     const std::string& tag);
    // Closes the file; empty when every line reached it, else the reason.
    std::string Close();

    FILE* file() const { return m_file; }
    const std::string& path() const { return m_path; }

private:
    FILE* m_file = nullptr;  // owned
    std::string m_path;
};

// DIR exists as a folder or can be made one: empty, else one line for the user.
std::string CheckLogDir(const std::string& dir);
