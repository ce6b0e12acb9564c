// tolvawrite on Linux: the command line of the Windows tool over libtolvawriter, with the
// devices named by their USB port paths.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "device_log.h"
#include "disk_list.h"
#include "fleet.h"
#include "file_checks.h"
#include "help_text.h"
#include "host_system.h"
#include "job_plan.h"
#include "native_session.h"
#include "plan_run.h"
#include "port_lock.h"
#include "port_line.h"
#include "port_loop.h"
#include "port_wait.h"
#include "progress_view.h"
#include "signal_cancel.h"
#include "stopwatch.h"
#include "usb_ports.h"
#include "tool_front.h"
#include "versions.h"
#include "worker_protocol.h"

namespace {

// What the Windows tool offers that has no meaning here, refused as a bad command line.
std::string LinuxRefusal(const RunOptions& options)
{
    if (options.usbProperty)
        return "--usb-property answers a query that Wine lacks: the native tool needs no stand-in";
    if (options.answerBoxes)
        return "--yes answers the DLL's message boxes: the library shows none";
    // The native dry run has no virtual disks: a list of this machine's disks under
    // --virtual would pass them off as the station's.
    if (options.listDisks && !options.virtualDir.empty())
        return "disks --virtual: the native dry run has no virtual disks (disks.txt is read on Windows only); "
               "tolvawrite disks lists this machine's disks";
    return "";
}

int ListDisksCommand()
{
    const linuxside::SystemDiskView view;
    fputs(DiskListText(ListedDisks(view, "/dev")).c_str(), stdout);
    return kExitSuccess;
}

int Version()
{
    printf("tolvawrite %s\nlibtolvawriter %s\n", kToolVersion, TolvaLibraryVersion());
    return kExitSuccess;
}

std::string Described(const PortDevice& d)
{
    const std::string name = d.vendor + (d.vendor.empty() || d.product.empty() ? "" : " ") + d.product;
    return d.disk + "  " + d.generic + "  " + (name.empty() ? "(no vendor or product)" : name) +
           (d.serial.empty() ? "" : "  serial " + d.serial);
}

int ListDevicesCommand(NativeSession& session)
{
    std::string error;
    const std::vector<PortDevice> present = session.Present("", error);
    if (!error.empty())
        return CannotRun(error);
    if (present.empty())
        printf("no Tolva device is present\n");
    for (const PortDevice& d : present) {
        printf("%s  %s%s\n", d.port.c_str(), Described(d).c_str(), d.held ? "  (busy: driven by another tolvawrite)" : "");
    }
    // A device whose node this user may not open answers no probe: it would be missing
    // from the list without a word.
    for (const std::string& port : UsbScsiPorts(session.view)) {
        const PortDevice d = DescribePort(session.view, port);
        if (!FindPort(present, port) && !d.generic.empty() && access(d.generic.c_str(), R_OK | W_OK) != 0)
            printf("%s  %s  (cannot open %s: %s; is this user in the group that may use it, plugdev?)\n",
                   port.c_str(), Described(d).c_str(), d.generic.c_str(), std::strerror(errno));
    }
    return kExitSuccess;
}

// How long a run without --drive looks for a free device: as long as the library's own
// search would (twenty tries a second apart).
constexpr unsigned kSearchSeconds = 20;

// The device of a one-device run, locked: the one --drive names, or the first free one.
// Waits up to `seconds` for it; false with `exitCode` set when there is none.
bool ChooseDevice(NativeSession& session, ProgressView& view, PortLock& lock, const std::atomic<bool>& stop,
                  const std::string& port, PortDevice& chosen, int& exitCode)
{
    const RunOptions& options = session.line.options;
    // The device --drive names has been looked at (or, in a worker, by its parent): it is
    // locked without another probe.
    if (!port.empty() && options.waitSeconds == 0) {
        bool busy = false;
        chosen = DescribePort(session.view, port);
        if (std::string problem = lock.Take(session.lockFolder, port, busy); !problem.empty()) {
            if (busy)
                session.RecordDevice(chosen, "busy", problem);
            exitCode = BadChoice(problem);
            return false;
        }
        return true;
    }
    const unsigned seconds = options.waitSeconds ? options.waitSeconds : kSearchSeconds;
    const PortArrival arrival = WaitForPort(session, view, lock, stop, port, seconds, "");
    for (const std::string& busy : arrival.busy)
        session.RecordDevice(DescribePort(session.view, busy), "busy", BusyReason(busy));
    if (arrival.found) {
        chosen = arrival.device;
        return true;
    }
    if (!arrival.error.empty()) {
        exitCode = CannotRun(arrival.error);
    } else if (stop) {
        view.Message("Ctrl+C while waiting for the device: nothing was started");
        exitCode = kExitCancelled;
    } else {
        std::string list;
        for (const std::string& b : arrival.busy)
            list += (list.empty() ? "" : ", ") + b;
        exitCode = CannotRun("no " + std::string(arrival.busy.empty() ? "" : "free ") + "Tolva device appeared " +
                             (port.empty() ? "on any port" : "on " + port) + " in " + std::to_string(seconds) + " s" +
                             (arrival.busy.empty() ? "" : " (busy: " + list + ")") +
                             ": is it plugged in, and does it show as a disk?");
    }
    return false;
}

// One device: the one --drive names, or the first free one found.
int RunOne(NativeSession& session, const std::vector<JobPlan>& plans, ProgressView& view, const std::string& port)
{
    const RunOptions& options = session.line.options;
    std::atomic<bool> stopWaiting{false};
    JobGate gate(session.host);
    SignalCancel cancel([&](int press) {
        if (press > 1)
            return false;
        stopWaiting = true;
        session.host.Notify(CANCEL_JOB);
        // A call that waits for its job holds the gate until the job ends: stop the job first.
        if (options.modal)
            session.host.CancelJob();
        gate.Cancel();
        return true;
    });
    if (options.worker)
        cancel.WatchInput();
    PortLock lock;
    PortDevice device;
    // A rehearsal without the device has nothing on its bus to lock or to find: the
    // library's own search and its failure are what it rehearses.
    const bool rehearsal = session.station && options.unplugged && port.empty() && options.waitSeconds == 0;
    const bool deviceJobs = std::any_of(plans.begin(), plans.end(), [](const JobPlan& p) { return p.IsDeviceJob(); });
    if (!rehearsal && (deviceJobs || !port.empty() || options.waitSeconds)) {
        int exitCode = kExitJobFailed;
        if (!ChooseDevice(session, view, lock, stopWaiting, port, device, exitCode))
            return exitCode;
        if (!session.Select(device))
            return CannotRun("libtolvawriter refused the device choice " + device.port);
    }
    DeviceLog log;
    if (!options.logDir.empty()) {
        const std::string tag = options.worker ? "w" + std::to_string(ProcessId()) : "1";
        if (std::string problem = log.Open(options.logDir, session.record.runId,
                                           device.port.empty() ? "0" : device.port, tag);
            !problem.empty())
            return CannotRun(problem);
        session.record.logFile = log.path();
        view.SetLog(log.file());
    }
    const std::string where = device.port.empty() ? "on any port" : "on " + device.port;
    PlanResult result = RunPlan({options, session.record, session.host, where}, plans, view, gate);
    view.SetLog(nullptr);
    if (std::string problem = log.Close(); !problem.empty()) {
        view.Message(problem + ": the run fails");
        if (result.exitCode == kExitSuccess)
            result.exitCode = kExitJobFailed;
    }
    if (options.worker)
        view.Message(DeviceReportLine(result.exitCode, result.Failure(plans)));
    return result.exitCode;
}

// The devices present that --all leaves alone, each recorded: "1-2: busy, 1-3: no answer to
// the probe". `present` keeps the free ones.
std::string PassOver(NativeSession& session, std::vector<PortDevice>& present)
{
    std::string said;
    std::vector<PortDevice> free;
    for (const PortDevice& d : present) {
        if (!d.held) {
            free.push_back(d);
            continue;
        }
        said += (said.empty() ? "" : ", ") + d.port + ": busy";
        session.RecordDevice(d, "busy", BusyReason(d.port));
    }
    for (const std::string& port : UsbScsiPorts(session.view)) {
        if (FindPort(present, port))
            continue;
        said += (said.empty() ? "" : ", ") + port + ": no answer to the probe";
        session.RecordDevice(DescribePort(session.view, port), "refused",
                             "the USB disk on " + port + " did not answer the Tolva probe");
    }
    present = free;
    return said;
}

int RunAll(NativeSession& session, const std::vector<std::string>& args, std::vector<PortDevice> present,
           ProgressForm form)
{
    // Lines redrawn in place need a terminal to move on.
    if (form != ProgressForm::Lines && !LiveLines::Possible())
        form = ProgressForm::Lines;
    const std::string passedOver = PassOver(session, present);
    if (session.recordFailed)
        printf("--json: the records of the devices passed over are not all written: the run fails\n");
    Fleet fleet({args, session.record.runId, form,
                 [&](const std::string& port, const std::string& outcome, const std::string& reason) {
                     const PortDevice* d = FindPort(present, port);
                     return session.RecordDevice(d ? *d : DescribePort(session.view, port), outcome, reason);
                 },
                 [&] { return session.recordFailed; }});
    SignalCancel cancel([&](int press) {
        if (press > 1)
            return false;
        fleet.CancelAll();
        return true;
    });
    std::string ports;
    for (const PortDevice& d : present)
        ports += (ports.empty() ? "" : ", ") + d.port;
    printf("running on %s: %s%s\n", Plural(present.size(), "device").c_str(), ports.empty() ? "none" : ports.c_str(),
           passedOver.empty() ? "" : (" (passed over: " + passedOver + ")").c_str());
    fflush(stdout);
    for (const PortDevice& d : present)
        fleet.Add(d.port, d.port, d.port);
    fleet.Run(session.line.options.jobs);
    return fleet.Summary();
}

// The device choice that the devices present can refuse, before any is touched: --drive's
// value as a port, and its device probed alone. Empty with `port` set (empty: any port),
// else the refusal.
std::string CheckChoice(NativeSession& session, std::string& port)
{
    const RunOptions& options = session.line.options;
    // A worker's parent has looked already: a look now would probe its device again.
    if (options.device.empty() || options.worker)
        return (port = options.device, "");
    std::string problem;
    port = PortOfDrive(session.view, options.device, problem);
    if (!problem.empty())
        return problem;
    // A loop or a run that waits for its device finds it later.
    if (options.waitSeconds || options.shape != RunShape::One)
        return "";
    std::string error;
    const std::vector<PortDevice> present = session.Present(port, error);
    if (!error.empty())
        return error;
    if (FindPort(present, port))
        return "";
    return NotPresent(session.view, options.device, port, session.Present("", error));
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread starts: each one made later leaves Ctrl+C to the handler's own.
    SignalCancel::BlockInThisThread();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const CommandLine line = ParseCommandLine(args);
    if (!line.error.empty())
        return BadArgument(line.error);
    if (line.options.help) {
        fputs(HelpText(), stdout);
        return kExitSuccess;
    }
    if (line.options.version)
        return Version();
    if (std::string problem = LinuxRefusal(line.options); !problem.empty())
        return BadArgument(problem);
    if (line.options.listDisks)
        return ListDisksCommand();
    NativeSession session(line);
    session.folder = ProgramFolder();
    std::vector<JobPlan> plans;
    if (std::string problem = PlanAll(line, session.folder, plans); !problem.empty())
        return BadArgument(problem);
    // What a box would say comes as a status text; one status per percent; the inputs
    // read without a lock, so that runs on other devices read them too.
    if (TolvaSetHostOptions(HOST_OPTION_NO_BOXES | HOST_OPTION_PROGRESS_ON_CHANGE | HOST_OPTION_SHARED_READS) != 0)
        return CannotRun("libtolvawriter refused the host options");
    session.record.toolVersion = kToolVersion;
    session.record.dllVersion = TolvaLibraryVersion();
    session.record.runId = line.options.runId.empty() ? NewRunId() : line.options.runId;
    session.record.station = line.options.station;
    session.record.operatorName = line.options.operatorName;
    session.record.batch = line.options.batch;
    if (!line.options.virtualDir.empty()) {
        session.station = std::make_unique<VirtualStation>(line.options.virtualDir, line.options.unplugged,
                                                           line.options.commandLog);
        // A station that cannot be read is bad input: nothing was started.
        if (!session.station->error().empty())
            return BadChoice(session.station->error());
        session.view = {session.station->sysfs(), session.station->dev()};
        session.lockFolder = session.station->lockFolder();
    }
    if (line.options.listDevices)
        return ListDevicesCommand(session);
    if (line.options.shape == RunShape::Line)
        return RunPortLine(session, args);
    if (line.options.shape == RunShape::All) {
        std::string error;
        std::vector<PortDevice> present = session.Present("", error);
        if (!error.empty())
            return BadChoice(error);
        if (present.empty())
            return BadChoice("--all: no Tolva device is present");
        return RunAll(session, args, present, FormFor(line.options, isatty(STDOUT_FILENO)));
    }
    std::string port;
    if (std::string problem = CheckChoice(session, port); !problem.empty())
        return BadChoice(problem);
    ProgressView view(FormFor(line.options, isatty(STDOUT_FILENO)));
    if (line.options.shape == RunShape::Loop)
        return RunPortLoop(session, plans, view, port);
    return RunOne(session, plans, view, port);
}
