#include "port_wait.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "stopwatch.h"
#include "usb_ports.h"

namespace {

constexpr unsigned kPollMs = 500;
constexpr double kProbeAgainSeconds = 3;

// Takes the first free device of `present`; says each one passed over the first time it
// is seen busy.
bool TakeFree(NativeSession& session, ProgressView& view, const std::vector<PortDevice>& present, PortLock& lock,
              PortArrival& result)
{
    for (const PortDevice& d : present) {
        bool held = d.held;
        const std::string problem = d.held ? BusyReason(d.port) : lock.Take(session.lockFolder, d.port, held);
        if (problem.empty()) {
            result.device = d;
            return result.found = true;
        }
        if (!held) {
            result.error = problem;
            return false;
        }
        if (std::find(result.busy.begin(), result.busy.end(), d.port) == result.busy.end()) {
            result.busy.push_back(d.port);
            view.Message("  passed over " + d.port + ": busy (driven by another tolvawrite)");
        }
    }
    return false;
}

}  // namespace

std::string BusyReason(const std::string& port) { return "the device on " + port + " is being driven by another tolvawrite"; }

PortArrival WaitForPort(NativeSession& session, ProgressView& view, PortLock& lock, const std::atomic<bool>& stop,
                        const std::string& port, unsigned seconds, const std::string& note)
{
    PortArrival result;
    const std::string where = port.empty() ? "on any port" : "on " + port;
    std::map<std::string, double> noDevice;  // port: when it was probed without a device
    const Stopwatch clock;
    bool shown = false;
    while (!stop) {
        // The ports worth a probe: the one asked for, or each with a disk now, less those
        // found without a device a moment ago.
        std::vector<std::string> candidates = port.empty() ? UsbScsiPorts(session.view) : std::vector<std::string>{port};
        const double now = clock.Seconds();
        std::erase_if(candidates, [&](const std::string& p) {
            const auto it = noDevice.find(p);
            return it != noDevice.end() && now - it->second < kProbeAgainSeconds;
        });
        std::vector<PortDevice> present;
        for (const std::string& p : candidates) {
            std::vector<PortDevice> one = session.Present(p, result.error);
            if (!result.error.empty())
                break;
            if (one.empty())
                noDevice[p] = now;
            present.insert(present.end(), one.begin(), one.end());
        }
        const size_t busyBefore = result.busy.size();
        if (!result.error.empty() || TakeFree(session, view, present, lock, result) || !result.error.empty())
            break;
        // A line said what was passed over: the waiting line starts again below it.
        if (result.busy.size() != busyBefore)
            shown = false;
        if (seconds && clock.Seconds() >= seconds)
            break;
        if (!shown) {
            view.BeginWait("waiting for a Tolva device " + where + note);
            shown = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        view.Tick();
    }
    view.EndFile();
    return result;
}

void WaitForDeparture(NativeSession& session, ProgressView& view, const std::string& port,
                      const std::atomic<bool>& stop)
{
    bool shown = false;
    while (!stop) {
        const std::vector<std::string> ports = UsbScsiPorts(session.view);
        if (std::find(ports.begin(), ports.end(), port) == ports.end())
            break;
        if (!shown) {
            view.BeginWait("take the device off " + port + " to go on");
            shown = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        view.Tick();
    }
    view.EndFile();
}
