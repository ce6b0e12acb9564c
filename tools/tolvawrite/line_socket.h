// What a line of sockets keeps of its devices, the same on every platform: for each socket,
// what its worker's lines said (why the device did not pass, a progress line at every tenth
// of a file), and for the line, its counts and how it ends. The Windows line names its
// sockets by drive letter, the native one by USB port; both keep these.
#pragma once
#include <cstdint>
#include <string>

#include "worker_protocol.h"

class SocketWorkerLines {
public:
    // One line of the worker, `seconds` into its device: the progress line due for it,
    // empty when none is.
    std::string Take(const std::string& line, double seconds);
    // Why the device did not pass: the first job that did not succeed, or the device's own
    // word, else the worker's last text, else its exit code.
    std::string Why(int exitCode) const;

private:
    DeviceRate m_rate;
    std::string m_why;
    std::string m_lastText;
    int m_drawnTenth = -1;
    std::string m_drawnFile;
};

struct LineCounts {
    unsigned started = 0;
    unsigned passes = 0;
    unsigned failures = 0;
    bool cancelledMidJob = false;

    // A worker ended with `exitCode`: counted; whether its device passed.
    bool Ended(int exitCode);
    // "line ended: N devices, passed P, failed F"
    std::string Summary() const;
    // The line's exit code: cancelled when a job was cancelled, nothing was written or
    // fewer than `loopCount` devices were (0: no count); else success only with no failure
    // and every record written.
    int ExitCode(uint32_t loopCount, bool recordFailed) const;
};
