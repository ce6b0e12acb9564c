// The lines a worker process of a several-device run prints for its parent, one event a
// line, fields separated by tabs: the parent draws each device's live line and its
// summary from them. Any other line is the worker's own text.
#pragma once
#include <cstdint>
#include <string>

std::string ProgressReport(const std::string& job, const std::string& file, int percent, uint64_t planDone,
                           uint64_t planTotal);
std::string WaitReport(int seconds);
// A job's end: its outcome word, the bytes the DLL reported, its seconds and the reason.
std::string JobReportLine(const std::string& job, const std::string& outcome, uint64_t bytes, double seconds,
                          const std::string& reason);

// The device's end, its last line: the worker's exit code and, when it is not 0, why.
std::string DeviceReportLine(int exitCode, const std::string& reason);

struct WorkerEvent {
    enum class Kind { Text, Progress, Wait, JobEnd, DeviceEnd } kind = Kind::Text;
    std::string job, file, outcome, text;  // text: the reason of a job's end, or a plain line
    int percent = 0;
    int seconds = 0;
    int exitCode = 0;  // DeviceEnd
    uint64_t planDone = 0, planTotal = 0, bytes = 0;
    double jobSeconds = 0;
};

// Reads one line (without its line end); a line that is no event, or a malformed one,
// comes back as Text.
WorkerEvent ParseWorkerLine(const std::string& line);

// A device's rate as its worker's events tell it: the bytes since its current file began
// over the time since then, so that the device search and the restarts between files do
// not count.
class DeviceRate {
public:
    // A progress event that arrived `seconds` after the worker started.
    void Note(const WorkerEvent& event, double seconds);
    // Bytes per second; 0 while none is known.
    double BytesPerSecond(const WorkerEvent& event, double seconds) const;

private:
    std::string m_file;
    uint64_t m_startDone = 0;
    double m_startSeconds = 0;
};

// A device's live line after its drive: "write  system1.img   50%  1.2 MiB/s  0:03 left"
// for a progress event, "waiting for the device 3 s" for a wait; `seconds` since the
// worker started.
std::string DescribeProgress(const WorkerEvent& event, const DeviceRate& rate, double seconds);
