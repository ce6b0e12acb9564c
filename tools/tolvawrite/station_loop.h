// --loop: a production line's station. Waits for a device to arrive, runs the plan on
// it, says pass or fail in one line to be read from across the room, waits for the
// device to leave, and starts over, with running counts. The first Ctrl+C ends the loop
// after the current device (or its wait); a second stops the running job at once. The
// platform side looks at the bus, holds the device's lock and names it (line_loop.cpp on
// Windows by drive letter, linux/port_loop.cpp by USB port).
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device_log.h"
#include "job_plan.h"
#include "plan_run.h"
#include "progress_view.h"

class LoopSide {
public:
    struct Arrival {
        std::string device;             // its name ("E:", "1-1"), its lock held; empty: none came
        std::vector<std::string> busy;  // passed over: driven by another tolvawrite
        std::string error;              // the bus could not be looked at, or a lock made
    };

    // Waits until a free device is present (on the one --drive names, if it does), and
    // holds its lock until the next call; `note` ends the waiting line.
    virtual Arrival WaitForArrival(ProgressView& view, const std::atomic<bool>& stop, const std::string& note) = 0;
    // Waits until `device` is gone, or `stop` is set; empty, else the error.
    virtual std::string WaitForDeparture(ProgressView& view, const std::string& device,
                                         const std::atomic<bool>& stop) = 0;
    // Holds the writer to `device` and names it in the records, with its --log-dir log
    // as the `number`th device of the run; empty, else why the device cannot be run.
    virtual std::string Prepare(const std::string& device, unsigned number, DeviceLog& log) = 0;
    // The record of a device passed over as busy.
    virtual void RecordBusy(const std::string& device) = 0;
    // What the plan on `device` runs with.
    virtual PlanContext Context(const std::string& device) = 0;
    // Tells the sink of the running job, on the tool's thread; safe from any thread.
    virtual void Notify(CancelNotice notice) = 0;
    // Makes `onPress` the handler of Ctrl+C until the returned holder goes.
    virtual std::shared_ptr<void> HandleCancel(std::function<bool(int press)> onPress) = 0;

protected:
    ~LoopSide() = default;
};

int RunStationLoop(LoopSide& side, const RunOptions& options, const std::vector<JobPlan>& plans, ProgressView& view);

// The one line a person reads from across the room, with the running counts.
std::string BigLine(const std::string& device, bool passed, unsigned passes, unsigned failures, const std::string& why);
