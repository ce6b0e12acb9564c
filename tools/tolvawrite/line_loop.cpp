/*
 * Each pass takes one device through arrival, lock, selection, the plan's jobs and departure, and
 * adds it to the passes or the failures. Two flags and a gate pointer are shared with the console
 * handler's thread: the handler sets the flags and posts to the tool's window, while the loop
 * tests them between steps and hands them to the waits. A device that cannot be locked or selected
 * counts as failed with no job run. An error from either wait ends the loop at once, without the
 * closing counts.
 */
#include "line_loop.h"

#include <atomic>

#include "console_cancel.h"
#include "device_wait.h"
#include "drive_lock.h"
#include "job_gate.h"
#include "plan_run.h"

namespace {

std::string Counts(unsigned passes, unsigned failures)
{
    return "passed " + std::to_string(passes) + ", failed " + std::to_string(failures);
}

// The one line a person reads from across the room.
std::string BigLine(char letter, bool passed, unsigned passes, unsigned failures, const std::string& why)
{
    const std::string drive = std::string(1, letter) + ":";
    if (passed)
        return "==================== " + drive + " PASS ====================  (" + Counts(passes, failures) + ")";
    return "#################### " + drive + " FAIL ####################  (" + Counts(passes, failures) + ")  " +
           why;
}

}  // namespace

int RunLoop(ToolSession& session, const std::vector<JobPlan>& plans, ProgressView& view)
{
    const RunOptions& options = session.line.options;
    std::atomic<bool> stopAfterDevice{false};
    std::atomic<bool> stopNow{false};
    std::atomic<JobGate*> gateNow{nullptr};  // the gate of the device now being driven
    // Runs on the console handler's thread; the tool's thread prints what happens.
    const HWND window = session.window.hwnd();
    ConsoleCancel cancel([&](int press) {
        // The flag is set before the message is posted, so the tool's thread finds it set when the
        // message reaches it.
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
    // Failures use up the count too: with a loopCount of 3, two passes and one failure end the
    // loop. Zero sets no limit.
    while (!stopAfterDevice && (options.loopCount == 0 || passes + failures < options.loopCount)) {
        const WaitResult arrival = WaitForArrival(session, view, options.drive, 0, stopAfterDevice,
                                                  "  (" + Counts(passes, failures) + "; Ctrl+C ends the loop)");
        if (!arrival.error.empty()) {
            view.Message("tolvawrite: " + arrival.error);
            return kExitJobFailed;
        }
        if (!arrival.letter)
            break;
        const char letter = arrival.letter;
        // Scoped to the whole pass, so the lock object outlives the jobs and the wait for
        // departure.
        DriveLock lock;
        std::string problem = lock.Take(letter, session.station ? session.station->LockPath(letter) : "");
        if (problem.empty() && !session.Select(letter))
            problem = "TolvaWriter.dll refused the device choice " + std::string(1, letter) + ":";
        PlanResult result;
        if (problem.empty()) {
            view.Message(std::string("device on ") + letter + ":");
            JobGate gate(session.dll);
            gateNow = &gate;
            // A second press may have come before the gate was published, when the handler found a
            // null pointer; stopNow, set ahead of that look, carries the cancel over to this gate.
            if (stopNow)
                gate.Cancel();
            result = RunPlan(session, plans, view, gate, nullptr, letter);
            gateNow = nullptr;
            cancelledMidJob = gate.cancelled();
        }
        const bool passed = problem.empty() && result.passed();
        (passed ? passes : failures) += 1;
        view.Message(BigLine(letter, passed, passes, failures, problem.empty() ? result.Failure(plans) : problem));
        if (stopNow || stopAfterDevice)
            break;
        // Without this wait the next pass could take the same device, still plugged in, for a new
        // arrival.
        const WaitResult departure = WaitForDeparture(session, view, letter, stopNow);
        if (!departure.error.empty()) {
            view.Message("tolvawrite: " + departure.error);
            return kExitJobFailed;
        }
    }
    view.Message("loop ended: " + std::to_string(passes + failures) + " devices, " + Counts(passes, failures));
    // A cancelled job decides the exit code ahead of the counts.
    if (cancelledMidJob)
        return kExitCancelled;
    return failures == 0 ? kExitSuccess : kExitJobFailed;
}
