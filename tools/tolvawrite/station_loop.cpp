#include "station_loop.h"

#include "job_gate.h"

namespace {

std::string Counts(unsigned passes, unsigned failures)
{
    return "passed " + std::to_string(passes) + ", failed " + std::to_string(failures);
}

}  // namespace

std::string BigLine(const std::string& device, bool passed, unsigned passes, unsigned failures, const std::string& why)
{
    if (passed)
        return "==================== " + device + " PASS ====================  (" + Counts(passes, failures) + ")";
    return "#################### " + device + " FAIL ####################  (" + Counts(passes, failures) + ")  " +
           why;
}

int RunStationLoop(LoopSide& side, const RunOptions& options, const std::vector<JobPlan>& plans, ProgressView& view)
{
    std::atomic<bool> stopAfterDevice{false};
    std::atomic<bool> stopNow{false};
    std::atomic<JobGate*> gateNow{nullptr};  // the gate of the device now being driven
    // Runs on the cancel handler's thread; the tool's thread prints what happens.
    const std::shared_ptr<void> cancel = side.HandleCancel([&](int press) {
        if (press == 1) {
            stopAfterDevice = true;
            side.Notify(STOP_AFTER_DEVICE);
            return true;
        }
        if (press == 2) {
            stopNow = true;
            side.Notify(CANCEL_JOB);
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
        const LoopSide::Arrival arrival =
            side.WaitForArrival(view, stopAfterDevice, "  (" + Counts(passes, failures) + "; Ctrl+C ends the loop)");
        for (const std::string& busy : arrival.busy)
            side.RecordBusy(busy);
        if (!arrival.error.empty()) {
            view.Message("tolvawrite: " + arrival.error);
            return kExitJobFailed;
        }
        if (arrival.device.empty()) {
            view.Message("Ctrl+C: the loop ends while it waits for a device");
            break;
        }
        const std::string& device = arrival.device;
        DeviceLog log;
        std::string problem = side.Prepare(device, passes + failures + 1, log);
        PlanResult result;
        if (problem.empty()) {
            view.Message("device on " + device);
            view.SetLog(log.file());
            JobGate gate(side.Context(device).host);
            gateNow = &gate;
            if (stopNow)
                gate.Cancel();
            result = RunPlan(side.Context(device), plans, view, gate);
            gateNow = nullptr;
            cancelledMidJob = gate.cancelled();
        }
        bool passed = problem.empty() && result.passed();
        const std::string why = problem.empty() ? result.Failure(plans) : problem;
        (passed ? passes : failures) += 1;
        view.Message(BigLine(device, passed, passes, failures, why));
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
            view.Message("--count " + std::to_string(options.loopCount) + " reached: the device on " + device +
                         " can be taken off");
            break;
        }
        if (std::string error = side.WaitForDeparture(view, device, stopAfterDevice); !error.empty()) {
            view.Message("tolvawrite: " + error);
            return kExitJobFailed;
        }
        if (stopAfterDevice)
            view.Message("Ctrl+C: the loop ends (the device on " + device + " is done)");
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
