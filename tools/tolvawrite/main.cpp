// tolvawrite: a command line for TolvaWriter.dll, for scripted writes on a production line.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_cancel.h"
#include "device_list.h"
#include "device_wait.h"
#include "disk_targets.h"
#include "drive_lock.h"
#include "file_checks.h"
#include "fleet_run.h"
#include "help_text.h"
#include "job_gate.h"
#include "job_plan.h"
#include "job_record.h"
#include "line_loop.h"
#include "message_box_log.h"
#include "plan_run.h"
#include "progress_view.h"
#include "tool_session.h"
#include "usb_property.h"
#include "versions.h"
#include "virtual_station.h"

namespace {

int BadArgument(const std::string& message)
{
    fprintf(stderr, "tolvawrite: %s\nTry 'tolvawrite --help'.\n", message.c_str());
    return kExitBadArgument;
}

// Bad input found once the devices could be looked at: nothing was started.
int BadChoice(const std::string& message)
{
    fprintf(stderr, "tolvawrite: %s\n", message.c_str());
    return kExitBadArgument;
}

int CannotRun(const std::string& message)
{
    fprintf(stderr, "tolvawrite: %s\n", message.c_str());
    return kExitJobFailed;
}

bool StdoutIsConsole()
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

ProgressForm FormFor(const RunOptions& options)
{
    if (options.worker)
        return ProgressForm::Worker;
    if (options.progress == ProgressForm::Auto)
        return StdoutIsConsole() ? ProgressForm::InPlace : ProgressForm::Lines;
    return options.progress;
}

// Every job checked before anything is loaded or started.
std::string PlanAll(const CommandLine& line, const std::string& dllFolder, std::vector<JobPlan>& plans)
{
    if (std::string problem = CheckJobOrder(line.jobs); !problem.empty())
        return problem;
    for (const JobRequest& request : line.jobs) {
        plans.emplace_back();
        if (std::string problem = PlanJob(request, dllFolder, plans.back()); !problem.empty())
            return problem;
    }
    if (!line.options.virtualDir.empty())
        if (std::string problem = CheckVirtualFolder(line.options.virtualDir); !problem.empty())
            return problem;
    if (!line.options.jsonFile.empty())
        return CheckRecordFile(line.options.jsonFile);
    return "";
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
    const std::string letters = session.Present(error);
    if (!error.empty())
        return CannotRun(error);
    if (letters.empty())
        printf("no Tolva device is present\n");
    for (char l : letters)
        printf("%c:  %s\n", l, DriveDescription(l).c_str());
    return kExitSuccess;
}

// One device: the one --drive names, or the one the DLL finds.
int RunOne(ToolSession& session, const std::vector<JobPlan>& plans, ProgressView& view)
{
    const RunOptions& options = session.line.options;
    const std::atomic<bool> never{false};
    char drive = options.drive;
    if (options.waitSeconds > 0) {
        const WaitResult arrival = WaitForArrival(session, view, drive, options.waitSeconds, never, "");
        if (!arrival.error.empty())
            return CannotRun(arrival.error);
        if (!arrival.letter)
            return CannotRun("no Tolva device appeared" + (drive ? std::string(" on ") + drive + ":" : "") +
                             " in " + std::to_string(options.waitSeconds) +
                             " s: is it plugged in, and does it show as a drive?");
    }
    DriveLock lock;
    if (drive) {
        if (std::string problem = lock.Take(drive, session.station ? session.station->LockPath(drive) : "");
            !problem.empty())
            return BadChoice(problem);
        if (!session.Select(drive))
            return CannotRun("TolvaWriter.dll refused the device choice " + std::string(1, drive) + ":");
    }
    JobGate gate(session.dll);
    std::unique_ptr<MessageBoxLog> boxes;
    if (options.modal && options.answerBoxes) {
        boxes = std::make_unique<MessageBoxLog>(session.dll.module(), session.window.hwnd(), WM_TOOL_BOXES);
        if (!boxes->active())
            return CannotRun("TolvaWriter.dll does not import MessageBoxA as expected");
    }
    ConsoleCancel cancel([&](int press) {
        if (press > 1)
            return false;
        PostMessageA(session.window.hwnd(), WM_TOOL_CANCEL, CANCEL_JOB, 0);
        gate.Cancel();
        return true;
    });
    if (options.worker)
        cancel.WatchInput(GetStdHandle(STD_INPUT_HANDLE));
    return RunPlan(session, plans, view, gate, boxes.get(), drive).exitCode;
}

// The device choices that the devices present can refuse, before any is touched.
std::string CheckChoice(ToolSession& session, std::string& letters)
{
    const RunOptions& options = session.line.options;
    std::string error;
    // A worker's parent has looked already; a look now would probe the drives that the
    // other workers are driving.
    if (options.worker || (session.station && session.station->scripted()))
        return "";
    letters = session.Present(error);
    if (!error.empty())
        return error;
    // A loop waits for its devices: only a run on one device now needs it present.
    if (options.shape == RunShape::One && options.drive && options.waitSeconds == 0 &&
        letters.find(options.drive) == std::string::npos)
        return "--drive " + std::string(1, options.drive) + ": has no Tolva device (present: " + DriveList(letters) +
               ")";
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
                                                           "GetJobReport); install the DLL of its release beside it"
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
    // No boxes: what one would say comes as a status text; one status per percent.
    if (session.dll.SetHostOptions(HOST_OPTION_NO_BOXES | HOST_OPTION_PROGRESS_ON_CHANGE) != 0)
        return CannotRun("TolvaWriter.dll refused the host options");
    session.record = {kToolVersion, FileVersion(dllPath), 0, line.options.copies};
    if (!line.options.virtualDir.empty()) {
        session.station = std::make_unique<VirtualStation>(session.dll.module(), line.options.virtualDir,
                                                           line.options.unplugged, line.options.commandLog);
        if (!session.station->error().empty())
            return CannotRun(session.station->error());
        session.station->ShowAll();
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

    // A station of several without --drive: the DLL takes the first device it finds, and
    // that one is driven with its own state and faults.
    if (session.station && line.options.shape == RunShape::One && !line.options.drive && !letters.empty())
        session.station->Drive(letters[0]);

    ProgressView view(FormFor(line.options));
    switch (line.options.shape) {
    case RunShape::All: return RunAll(args, letters, FormFor(line.options));
    case RunShape::Loop: return RunLoop(session, plans, view);
    case RunShape::One: break;
    }
    return RunOne(session, plans, view);
}
