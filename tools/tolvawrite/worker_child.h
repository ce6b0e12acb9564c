// One worker process of a several-device run, as the portable part drives it: this
// program again with its own arguments, its output read line by line on a thread of its
// own, its input a pipe whose closing is its cancel. Each platform makes them
// (worker_child_win.cpp over worker_process.h, linux/worker_child.cpp).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

class WorkerChild {
public:
    // Called on the reader thread for every line the worker prints, without its line end.
    using LineHandler = std::function<void(const std::string& line)>;

    // A worker still running is cancelled and waited for.
    virtual ~WorkerChild() = default;
    // Starts `program` with `args`; empty on success, else one line for the user.
    virtual std::string Start(const std::string& program, const std::vector<std::string>& args, LineHandler onLine) = 0;
    // Closes the worker's input: it stops its device job and ends.
    virtual void Cancel() = 0;
    // After it has ended: waits for its last lines and gives its exit code.
    virtual int Finish() = 0;
};

std::unique_ptr<WorkerChild> NewWorkerChild();

// Waits up to `milliseconds` until one of `running` (started, not finished) has ended;
// its index, or -1 when none has.
int WaitForWorkerEnd(const std::vector<WorkerChild*>& running, unsigned milliseconds);

// This program, to start again as a worker.
std::string WorkerProgram();
