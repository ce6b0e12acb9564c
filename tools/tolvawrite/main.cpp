// tolvawrite: a command line for TolvaWriter.dll, for scripted writes on a production line.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "console_cancel.h"
#include "file_checks.h"
#include "help_text.h"
#include "job_plan.h"
#include "job_runner.h"
#include "message_box_log.h"
#include "post_log.h"
#include "progress_view.h"
#include "status_window.h"
#include "usb_property.h"
#include "virtual_attach.h"
#include "worker_watch.h"
#include "writer_dll.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitJobFailed = 1;
constexpr int kExitBadArgument = 2;
constexpr int kExitCancelled = 3;

int BadArgument(const std::string& message)
{
    fprintf(stderr, "tolvawrite: %s\nTry 'tolvawrite --help'.\n", message.c_str());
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

std::string Describe(const JobPlan& plan)
{
    std::string files;
    for (const PlannedFile& f : plan.files)
        files += (files.empty() ? "" : ", ") + f.label;
    return std::string(CommandName(plan.kind)) + " (" + files + ")";
}

std::string OutcomeLine(size_t index, const JobPlan& plan, const JobOutcome* outcome)
{
    char head[64];
    snprintf(head, sizeof head, "  %zu %-12s ", index + 1, CommandName(plan.kind));
    if (!outcome)
        return std::string(head) + "skipped";
    const char* state = outcome->cancelled ? "cancelled" : outcome->succeeded ? "succeeded" : "failed";
    char times[32];
    snprintf(times, sizeof times, "%.2f s", outcome->seconds);
    return std::string(head) + state + "  " + FormatBytes(outcome->bytes) + " in " + times + "  " +
           FormatRate(outcome->bytes, outcome->seconds);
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
        return CheckVirtualFolder(line.options.virtualDir);
    return "";
}

int RunJobs(const std::vector<JobPlan>& plans, JobRunner& runner, const ConsoleCancel& cancel, bool modal,
            ProgressView& view)
{
    std::vector<JobOutcome> outcomes;
    for (size_t i = 0; i < plans.size() && !cancel.Requested(); ++i) {
        view.Message("job " + std::to_string(i + 1) + " of " + std::to_string(plans.size()) + ": " +
                     Describe(plans[i]));
        outcomes.push_back(runner.Run(plans[i], modal));
        view.Message(OutcomeLine(i, plans[i], &outcomes.back()));
        if (!outcomes.back().succeeded)
            break;
    }
    view.Message("summary:");
    for (size_t i = 0; i < plans.size(); ++i)
        view.Message(OutcomeLine(i, plans[i], i < outcomes.size() ? &outcomes[i] : nullptr));
    if (outcomes.size() == plans.size() && outcomes.back().succeeded)
        return kExitSuccess;
    return cancel.Requested() ? kExitCancelled : kExitJobFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!line.error.empty())
        return BadArgument(line.error);
    if (line.options.help) {
        fputs(HelpText(), stdout);
        return kExitSuccess;
    }
    const std::string folder = ProgramFolder();
    std::vector<JobPlan> plans;
    if (std::string problem = PlanAll(line, folder, plans); !problem.empty())
        return BadArgument(problem);

    WriterDll dll;
    if (std::string problem = dll.Load(folder + "TolvaWriter.dll"); !problem.empty())
        return CannotRun(problem);
    StatusWindow window;
    if (!window.hwnd())
        return CannotRun("cannot create the window for the status messages");
    WorkerWatch watch(dll.module());
    PostLog capture(dll.module(), window.hwnd());
    window.SetCapture(&capture);
    std::unique_ptr<MessageBoxLog> boxes;
    if (!line.options.modal || line.options.answerBoxes)
        boxes = std::make_unique<MessageBoxLog>(dll.module(), window.hwnd(), WM_TOOL_BOXES);
    if (!watch.active() || !capture.active() || (boxes && !boxes->active()))
        return CannotRun("TolvaWriter.dll does not import CreateThread, PostMessageA and MessageBoxA as expected");
    std::unique_ptr<VirtualAttach> device;
    if (!line.options.virtualDir.empty()) {
        device = std::make_unique<VirtualAttach>(dll.module(), line.options.virtualDir, line.options.unplugged,
                                                 line.options.commandLog);
        if (!device->error().empty())
            return CannotRun(device->error());
    }
    std::unique_ptr<UsbProperty> usbProperty;
    if (line.options.usbProperty) {
        usbProperty = std::make_unique<UsbProperty>(dll.module());
        if (!usbProperty->active())
            return CannotRun("TolvaWriter.dll does not import DeviceIoControl");
    }

    const bool inPlace = line.options.progress == ProgressForm::InPlace ||
                         (line.options.progress == ProgressForm::Auto && StdoutIsConsole());
    ProgressView view(inPlace);
    ConsoleCancel cancel(window.hwnd());
    JobRunner runner(dll, window, view, watch, boxes.get());
    return RunJobs(plans, runner, cancel, line.options.modal, view);
}
