// One worker process of a several-device run: this program again, started with its own
// arguments, its output read line by line on a thread of its own, its input a pipe whose
// closing is its cancel (console_cancel.h). Without a console of its own a worker sees
// no Ctrl+C: its parent stops it.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/handle.h"

class WorkerProcess {
public:
    // Called on the reader thread for every line the worker prints, without its line end.
    using LineHandler = std::function<void(const std::string& line)>;

    WorkerProcess() = default;
    // A worker still running is cancelled and waited for.
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Starts `program` with `args`; empty on success, else one line for the user.
    std::string Start(const std::string& program, const std::vector<std::string>& args, LineHandler onLine);
    // The process, to wait on; null before a start.
    HANDLE process() const { return m_process ? m_process.Get() : nullptr; }
    // Closes the worker's input: it stops its device job and ends.
    void Cancel() { m_input.Reset(); }
    // After the process has ended: waits for its last lines and gives its exit code.
    DWORD Finish();

private:
    void Read(LineHandler onLine);

    CHandle m_process;
    CHandle m_input;   // the write end of its input
    CHandle m_output;  // the read end of its output
    std::thread m_reader;
};

// Quoted for the command line's parser: backslashes before a quote or the closing quote
// are doubled (a folder path ends with one), quotes inside are escaped.
std::string QuotedArgument(const std::string& arg);
