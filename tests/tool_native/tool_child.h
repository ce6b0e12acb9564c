// Runs the native tolvawrite as a shell would: a child process with its output in pipes,
// waited for, with what it printed and its exit code; or started, to be sent a signal
// while it runs.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct ToolRun {
    int exitCode = -1;  // 128 + N when signal N ended it
    std::string out;
    std::string err;
};

// The dry-run tool (tolvawrite-virtual) with `args`, in the folder `cwd`.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& cwd);

class RunningTool {
public:
    RunningTool(const std::vector<std::string>& args, const std::string& cwd);
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    // Reads its output until a line holds `text`; false when it ended first or
    // `seconds` passed.
    bool WaitForLine(const std::string& text, int seconds);
    void Signal(int signal);
    // Reads the rest and waits for its end.
    ToolRun Finish();

private:
    bool ReadSome(int milliseconds);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    ToolRun m_run;
};

// The device's files in `folder` (the model's memory, areas and state), for a check that
// nothing was written: every file's bytes by its name, the station's own tree left out.
std::string FolderBytes(const std::string& folder);
