#include "line_loop.h"

#include <atomic>

#include "console_cancel.h"
#include "device_identity.h"
#include "device_log.h"
#include "device_wait.h"
#include "drive_lock.h"
#include "job_gate.h"
#include "plan_run.h"

namespace {

std::string Counts(unsigned passes, unsigned failures)
{
    return "passed " + std::to_string(passes) + ", failed " + std::to_string(failures);
}

// What the loop asks of the device on `letter` before its plan: its identity for the
// records and, with --log-dir, its log, the `number`th device of the run.
std::string PrepareDevice(ToolSession& session, char letter, unsigned number, DeviceLog& log)
{
    if (!session.Select(letter))
        return "TolvaWriter.dll refused the device choice " + std::string(1, letter) + ":";
    session.record.identity = IdentifyDevice(letter);
    session.record.logFile.clear();
    const RunOptions& options = session.line.options;
    if (options.logDir.empty())
        return "";
    if (std::string problem = log.Open(options.logDir, session.record.runId, std::string(1, letter), std::to_string(number));
        !problem.empty())
        return problem;
    session.record.logFile = log.path();
    return "";
}

}  // namespace

std::string BigLine(char letter, bool passed, unsigned passes, unsigned failures, const std::string& why)
{
    const std::string drive = std::string(1, letter) + ":";
    if (passed)
        return "==================== " + drive + " PASS ====================  (" + Counts(passes, failures) + ")";
    return "#################### " + drive + " FAIL ####################  (" + Counts(passes, failures) + ")  " +
           why;
}

int RunLoop(ToolSession& session, const std::vector<JobPlan>& plans, ProgressView& view)
{
    const RunOptions& options = session.line.options;
    std::atomic<bool> stopAfterDevice{false};
    std::atomic<bool> stopNow{false};
    std::atomic<JobGate*> gateNow{nullptr};  // the gate of the device now being driven
    // Runs on the console handler's thread; the tool's thread prints what happens.
    const HWND window = session.window.hwnd();
    ConsoleCancel cancel([&](int press) {
        if (press == 1) {
            stopAfterDevice = true;
            PostMessageA(window, WM_TOOL_CANCEL, STOP_AFTER_DEVICE, 0);
            return true;
        }
        if (press == 2) {
            stopNow = true;
            PostMessageA(window, WM_TOOL_CANCEL, CANCEL_JOB, 0);
            if (JobGate* gate = gateNow.load())
                gate->Cancel();
            return true;
        }
        return false;
    });
    unsigned passes = 0, failures = 0;
    bool cancelledMidJob = false;
    const auto countReached = [&] { return options.loopCount != 0 && passes + failures >= options.loopCount; };
    while (!stopAfterDevice && !countReached()) {
        DriveLock lock;
        const WaitResult arrival = WaitForArrival(session, view, options.drive, 0, stopAfterDevice,
                                                  "  (" + Counts(passes, failures) + "; Ctrl+C ends the loop)", lock);
        for (char busy : arrival.busy)
            session.RecordDevice(busy, "busy",
                                 std::string("the device on ") + busy + ": is being driven by another tolvawrite");
        if (!arrival.error.empty()) {
            view.Message("tolvawrite: " + arrival.error);
            return kExitJobFailed;
        }
        if (!arrival.letter) {
            view.Message("Ctrl+C: the loop ends while it waits for a device");
            break;
        }
        const char letter = arrival.letter;
        DeviceLog log;
        std::string problem = PrepareDevice(session, letter, passes + failures + 1, log);
        PlanResult result;
        if (problem.empty()) {
            view.Message(std::string("device on ") + letter + ":");
            view.SetLog(log.file());
            JobGate gate(session.host);
            gateNow = &gate;
            if (stopNow)
                gate.Cancel();
            result = RunPlan({options, session.record, session.host, ToolSession::WhereOn(letter)}, plans, view, gate);
            gateNow = nullptr;
            cancelledMidJob = gate.cancelled();
        }
        bool passed = problem.empty() && result.passed();
        const std::string why = problem.empty() ? result.Failure(plans) : problem;
        (passed ? passes : failures) += 1;
        view.Message(BigLine(letter, passed, passes, failures, why));
        view.SetLog(nullptr);
        if (std::string logProblem = log.Close(); !logProblem.empty()) {
            view.Message(logProblem + ": this device's log is not complete");
            if (passed) {
                passes -= 1;
                failures += 1;
            }
        }
        if (stopNow || stopAfterDevice)
            break;
        if (countReached()) {
            view.Message("--count " + std::to_string(options.loopCount) + " reached: the device on " +
                         std::string(1, letter) + ": can be taken off");
            break;
        }
        const WaitResult departure = WaitForDeparture(session, view, letter, stopAfterDevice);
        if (!departure.error.empty()) {
            view.Message("tolvawrite: " + departure.error);
            return kExitJobFailed;
        }
        if (stopAfterDevice)
            view.Message(std::string("Ctrl+C: the loop ends (the device on ") + letter + ": is done)");
    }
    const unsigned done = passes + failures;
    view.Message("loop ended: " + std::to_string(done) + (done == 1 ? " device, " : " devices, ") +
                 Counts(passes, failures));
    // A loop ended by Ctrl+C before its first device, or before its --count, has not
    // done its work.
    if (cancelledMidJob || done == 0 || (options.loopCount && done < options.loopCount))
        return kExitCancelled;
    return failures == 0 ? kExitSuccess : kExitJobFailed;
}
