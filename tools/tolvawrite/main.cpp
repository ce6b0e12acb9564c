// tolvawrite: a command line for TolvaWriter.dll, for scripted writes on a production line.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_cancel.h"
#include "device_identity.h"
#include "device_list.h"
#include "device_log.h"
#include "device_wait.h"
#include "disk_targets.h"
#include "drive_lock.h"
#include "file_checks.h"
#include "host_system.h"
#include "fleet_run.h"
#include "help_text.h"
#include "job_gate.h"
#include "job_plan.h"
#include "job_record.h"
#include "line_loop.h"
#include "message_box_log.h"
#include "plan_run.h"
#include "progress_view.h"
#include "socket_line.h"
#include "tool_session.h"
#include "usb_property.h"
#include "tool_front.h"
#include "versions.h"
#include "virtual_station.h"
#include "worker_protocol.h"

namespace {

bool StdoutIsConsole()
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int Version(const std::string& folder)
{
    printf("tolvawrite %s\nTolvaWriter.dll %s (%sTolvaWriter.dll)\n", kToolVersion,
           FileVersion(folder + "TolvaWriter.dll").c_str(), folder.c_str());
    return kExitSuccess;
}

int ListDevicesCommand(ToolSession& session)
{
    std::string error;
    const std::string letters = session.Present(0, error);
    if (!error.empty())
        return CannotRun(error);
    if (letters.empty())
        printf("no Tolva device is present\n");
    for (char l : letters)
        printf("%c:  %s%s\n", l, DriveDescription(l).c_str(),
               DriveBusy(l, session.LockPath(l)) ? "  (busy: driven by another tolvawrite)" : "");
    return kExitSuccess;
}

// How long a run without --drive looks for a free device: as long as the DLL's own
// search would (twenty tries a second apart).
constexpr unsigned kSearchSeconds = 20;

// The device of a one-device run, locked: the one --drive names, or the first free one
// that the look at the bus finds. 0 with `exitCode` set when there is none.
// `present`: the devices the first look found, taken without a second probe of the bus.
char ChooseDevice(ToolSession& session, ProgressView& view, DriveLock& lock, const std::atomic<bool>& stop,
                  const std::string& present, int& exitCode)
{
    const RunOptions& options = session.line.options;
    const char drive = options.drive;
    if (!drive && options.waitSeconds == 0) {
        std::string passed;
        for (char letter : present) {
            bool busy = false;
            if (lock.Take(letter, session.LockPath(letter), busy).empty()) {
                for (char b : passed) {
                    view.Message(std::string("  passed over ") + b + ": busy (driven by another tolvawrite)");
                    session.RecordDevice(b, "busy",
                                         std::string("the device on ") + b + ": is being driven by another tolvawrite");
                }
                return letter;
            }
            passed += busy ? std::string(1, letter) : "";
        }
        // None free: the wait below says and records the busy ones.
    }
    if (drive && options.waitSeconds == 0) {
        bool busy = false;
        if (std::string problem = lock.Take(drive, session.LockPath(drive), busy); !problem.empty()) {
            if (busy)
                session.RecordDevice(drive, "busy", problem);
            exitCode = BadChoice(problem);
            return 0;
        }
        return drive;
    }
    const unsigned seconds = options.waitSeconds ? options.waitSeconds : kSearchSeconds;
    const WaitResult arrival = WaitForArrival(session, view, drive, seconds, stop, "", lock);
    for (char busy : arrival.busy)
        session.RecordDevice(busy, "busy", std::string("the device on ") + busy + ": is being driven by another tolvawrite");
    if (!arrival.error.empty()) {
        exitCode = CannotRun(arrival.error);
    } else if (!arrival.letter && stop) {
        view.Message("Ctrl+C while waiting for the device: nothing was started");
        exitCode = kExitCancelled;
    } else if (!arrival.letter) {
        exitCode = CannotRun("no " + std::string(arrival.busy.empty() ? "" : "free ") + "Tolva device appeared" +
                             (drive ? std::string(" on ") + drive + ":" : "") + " in " + std::to_string(seconds) +
                             " s" + (arrival.busy.empty() ? "" : " (busy: " + DriveList(arrival.busy) + ")") +
                             ": is it plugged in, and does it show as a drive?");
    }
    return arrival.letter;
}

// One device: the one --drive names, or the first free one found.
int RunOne(ToolSession& session, const std::vector<JobPlan>& plans, ProgressView& view, const std::string& present)
{
    const RunOptions& options = session.line.options;
    std::atomic<bool> stopWaiting{false};
    JobGate gate(session.host);
    ConsoleCancel cancel([&](int press) {
        if (press > 1)
            return false;
        stopWaiting = true;
        PostMessageA(session.window.hwnd(), WM_TOOL_CANCEL, CANCEL_JOB, 0);
        gate.Cancel();
        return true;
    });
    if (options.worker)
        cancel.WatchInput(GetStdHandle(STD_INPUT_HANDLE));
    DriveLock lock;
    char drive = options.drive;
    // A rehearsal without the device has nothing on its bus to lock or to find: the
    // DLL's own search and its failure are what it rehearses.
    const bool rehearsal = session.station && options.unplugged && !drive && options.waitSeconds == 0;
    // A plan of removable-disk jobs alone drives no Tolva device: there is none to choose.
    const bool deviceJobs = std::any_of(plans.begin(), plans.end(), [](const JobPlan& p) { return p.IsDeviceJob(); });
    if (!rehearsal && (deviceJobs || drive || options.waitSeconds)) {
        int exitCode = kExitJobFailed;
        drive = ChooseDevice(session, view, lock, stopWaiting, present, exitCode);
        if (!drive)
            return exitCode;
        if (!session.Select(drive))
            return CannotRun("TolvaWriter.dll refused the device choice " + std::string(1, drive) + ":");
        session.record.identity = IdentifyDevice(drive);
    }
    DeviceLog log;
    if (!options.logDir.empty()) {
        const std::string tag = options.worker ? "w" + std::to_string(GetCurrentProcessId()) : "1";
        if (std::string problem = log.Open(options.logDir, session.record.runId, std::string(1, drive ? drive : '0'), tag);
            !problem.empty())
            return CannotRun(problem);
        session.record.logFile = log.path();
        view.SetLog(log.file());
    }
    std::unique_ptr<MessageBoxLog> boxes;
    if (options.modal && options.answerBoxes) {
        boxes = std::make_unique<MessageBoxLog>(session.dll.module(), session.window.hwnd(), WM_TOOL_BOXES);
        if (!boxes->active())
            return CannotRun("TolvaWriter.dll does not import MessageBoxA as expected");
    }
    session.host.SetBoxes(boxes.get());
    PlanResult result = RunPlan({options, session.record, session.host, ToolSession::WhereOn(drive)}, plans, view, gate);
    session.host.SetBoxes(nullptr);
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

// The device choices that the devices present can refuse, before any is touched.
std::string CheckChoice(ToolSession& session, std::string& letters)
{
    const RunOptions& options = session.line.options;
    std::string error;
    // A worker's parent has looked already; a look now would probe the drives that the
    // other workers are driving. A run held to one drive looks at that drive alone.
    if (options.worker || (session.station && session.station->scripted()))
        return "";
    letters = session.Present(options.shape == RunShape::One ? options.drive : 0, error);
    if (!error.empty())
        return error;
    // A loop waits for its devices: only a run on one device now needs it present. The
    // refusal names the devices present elsewhere: a look at the drives no run holds.
    if (options.shape == RunShape::One && options.drive && options.waitSeconds == 0 &&
        letters.find(options.drive) == std::string::npos) {
        const std::string elsewhere = session.Present(0, error);
        return "--drive " + std::string(1, options.drive) + ": has no Tolva device (present: " +
               DriveList(elsewhere) + ")";
    }
    if (options.shape == RunShape::All && letters.empty())
        return "--all: no Tolva device is present";
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    // Lines end with a line feed alone, on a console and in a pipe or file.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const CommandLine line = ParseCommandLine(args);
    if (!line.error.empty())
        return BadArgument(line.error);
    if (line.options.help) {
        fputs(HelpText(), stdout);
        return kExitSuccess;
    }
    ToolSession session(line);
    session.folder = ProgramFolder();
    if (line.options.version)
        return Version(session.folder);
    std::vector<JobPlan> plans;
    if (std::string problem = PlanAll(line, session.folder, plans); !problem.empty())
        return BadArgument(problem);

    const std::string dllPath = session.folder + "TolvaWriter.dll";
    // A DLL without the host API cannot run a job here: this tool no longer patches the
    // DLL to answer its boxes and read its statuses.
    if (std::string problem = session.dll.Load(dllPath); !problem.empty())
        return CannotRun(problem + (session.dll.module() ? ": this tool needs the host API of TolvaWriter.dll "
                                                           "(SelectDeviceDrive, ListDevices, SetHostOptions, "
                                                           "GetJobReport, WaitForJobEnd); install the DLL of its "
                                                           "release beside it"
                                                         : ""));
    DiskSide diskSide(session.folder, line);
    if (!diskSide.error().empty())
        return CannotRun(diskSide.error());
    std::unique_ptr<UsbProperty> usbProperty;
    if (line.options.usbProperty) {
        usbProperty = std::make_unique<UsbProperty>(session.dll.module(), diskSide.library());
        if (!usbProperty->active())
            return CannotRun("TolvaWriter.dll does not import DeviceIoControl");
    }
    if (!session.window.hwnd())
        return CannotRun("cannot create the window for the status messages");
    // No boxes: what one would say comes as a status text; one status per percent; the
    // inputs opened shared for reading, so that runs on other devices read them too.
    if (session.dll.SetHostOptions(HOST_OPTION_NO_BOXES | HOST_OPTION_PROGRESS_ON_CHANGE | HOST_OPTION_SHARED_READS) !=
        0)
        return CannotRun("TolvaWriter.dll refused the host options");
    session.record.toolVersion = kToolVersion;
    session.record.dllVersion = FileVersion(dllPath);
    session.record.runId = line.options.runId.empty() ? NewRunId() : line.options.runId;
    session.record.station = line.options.station;
    session.record.operatorName = line.options.operatorName;
    session.record.batch = line.options.batch;
    if (!line.options.virtualDir.empty()) {
        session.station = std::make_unique<VirtualStation>(session.dll.module(), line.options.virtualDir,
                                                           line.options.unplugged, line.options.commandLog);
        // A station that cannot be read is bad input: nothing was started.
        if (!session.station->error().empty())
            return BadChoice(session.station->error());
        session.station->ShowAll();
        if (line.options.arrival)
            if (std::string problem = session.station->Arrive(line.options.arrival); !problem.empty())
                return CannotRun(problem);
    }
    diskSide.AttachVirtualDisks(line);
    if (!diskSide.error().empty())
        return CannotRun(diskSide.error());
    if (line.options.listDevices)
        return ListDevicesCommand(session);
    if (line.options.listDisks)
        return ListDisks();
    std::string letters;
    if (std::string problem = CheckChoice(session, letters); !problem.empty())
        return BadChoice(problem);
    std::vector<std::string> where;
    if (std::string problem = CheckDiskTargets(plans, line.jobs, where); !problem.empty())
        return BadChoice(problem);
    for (const std::string& w : where)
        printf("%s\n", w.c_str());

    ProgressView view(FormFor(line.options, StdoutIsConsole()));
    switch (line.options.shape) {
    case RunShape::All: return RunAll(session, args, letters, FormFor(line.options, StdoutIsConsole()));
    case RunShape::Loop: return RunLoop(session, plans, view);
    case RunShape::Line: return RunLine(session, args);
    case RunShape::One: break;
    }
    return RunOne(session, plans, view, letters);
}
