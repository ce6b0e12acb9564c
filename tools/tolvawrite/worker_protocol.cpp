#include "worker_protocol.h"

#include "progress_view.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr char kProgress[] = "@progress";
constexpr char kWait[] = "@wait";
constexpr char kJob[] = "@job";
constexpr char kDevice[] = "@device";

// Tabs and line ends inside a field would split it: they become spaces.
std::string Field(std::string text)
{
    for (char& c : text) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

// The piece after the last tab counts even when empty, so there is at least one field and f[0]
// exists for an empty line.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

bool Unsigned(const std::string& text, uint64_t& value)
{
    // strtoull alone would skip leading spaces and take a sign; here "-1" fails and leaves value
    // as it was.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

}  // namespace

std::string ProgressReport(const std::string& job, const std::string& file, int percent, uint64_t planDone,
                           uint64_t planTotal)
{
    return std::string(kProgress) + "\t" + Field(job) + "\t" + Field(file) + "\t" + std::to_string(percent) + "\t" +
           std::to_string(planDone) + "\t" + std::to_string(planTotal);
}

std::string WaitReport(int seconds) { return std::string(kWait) + "\t" + std::to_string(seconds); }

std::string JobReportLine(const std::string& job, const std::string& outcome, uint64_t bytes, double seconds,
                          const std::string& reason)
{
    char secs[32];
    snprintf(secs, sizeof secs, "%.3f", seconds);
    return std::string(kJob) + "\t" + Field(job) + "\t" + Field(outcome) + "\t" + std::to_string(bytes) + "\t" + secs +
           "\t" + Field(reason);
}

std::string DeviceReportLine(int exitCode, const std::string& reason)
{
    return std::string(kDevice) + "\t" + std::to_string(exitCode) + "\t" + Field(reason);
}

WorkerEvent ParseWorkerLine(const std::string& line)
{
    WorkerEvent event;
    event.text = line;
    const std::vector<std::string> f = Fields(line);
    uint64_t a = 0, b = 0, c = 0;
    if (f[0] == kProgress && f.size() == 6 && Unsigned(f[3], a) && a <= 100 && Unsigned(f[4], b) && Unsigned(f[5], c)) {
        event.kind = WorkerEvent::Kind::Progress;
        event.job = f[1];
        event.file = f[2];
        event.percent = static_cast<int>(a);
        event.planDone = b;
        event.planTotal = c;
    } else if (f[0] == kWait && f.size() == 2 && Unsigned(f[1], a)) {
        event.kind = WorkerEvent::Kind::Wait;
        event.seconds = static_cast<int>(a);
    } else if (f[0] == kJob && f.size() == 6 && Unsigned(f[3], a)) {
        event.kind = WorkerEvent::Kind::JobEnd;
        event.job = f[1];
        event.outcome = f[2];
        event.bytes = a;
        event.jobSeconds = std::strtod(f[4].c_str(), nullptr);
        event.text = f[5];
    } else if (f[0] == kDevice && f.size() == 3 && Unsigned(f[1], a) && a <= 255) {
        event.kind = WorkerEvent::Kind::DeviceEnd;
        event.exitCode = static_cast<int>(a);
        event.text = f[2];
    }
    return event;
}

void DeviceRate::Note(const WorkerEvent& e, double seconds)
{
    if (e.kind != WorkerEvent::Kind::Progress || (e.job + "\t" + e.file == m_file && e.percent > 0))
        return;
    m_file = e.job + "\t" + e.file;
    m_startDone = e.planDone;
    m_startSeconds = seconds;
}

double DeviceRate::BytesPerSecond(const WorkerEvent& e, double seconds) const
{
    const double elapsed = seconds - m_startSeconds;
    if (e.planDone <= m_startDone || elapsed <= 0)
        return 0;
    return static_cast<double>(e.planDone - m_startDone) / elapsed;
}

std::string DescribeProgress(const WorkerEvent& e, const DeviceRate& rate, double seconds)
{
    if (e.kind == WorkerEvent::Kind::Wait)
        return "waiting for the device " + std::to_string(e.seconds) + " s";
    if (e.kind != WorkerEvent::Kind::Progress)
        return "starting";
    char text[64];
    snprintf(text, sizeof text, "%3d%%  ", e.percent);
    std::string line = e.job + "  " + e.file + "  " + text;
    const double perSecond = rate.BytesPerSecond(e, seconds);
    if (perSecond <= 0)
        return line + "- MiB/s  --:-- left";
    const uint64_t left = e.planTotal > e.planDone ? e.planTotal - e.planDone : 0;
    const unsigned secs = static_cast<unsigned>(static_cast<double>(left) / perSecond + 0.5);
    snprintf(text, sizeof text, "%.1f MiB/s  %u:%02u left", perSecond / (1024.0 * 1024.0), secs / 60, secs % 60);
    return line + text;
}
