// Runs tolvawrite.exe as a user's shell would: a child process with its own output
// pipes, waited for, with what it printed and its exit code.
#pragma once
#include <windows.h>

#include <future>
#include <string>
#include <vector>

struct ToolRun {
    DWORD exitCode = 0;
    std::string out;
    std::string err;
    bool finished = false;  // false: killed after the time limit
};

ToolRun RunTool(const std::vector<std::string>& args, DWORD timeoutMs = 120000);
// The tool in another folder (with its backslash), beside the DLLs put there.
ToolRun RunToolIn(const std::string& folder, const std::vector<std::string>& args, DWORD timeoutMs = 120000);
// The same, on a thread of its own: a second process runs beside the test's next steps.
std::future<ToolRun> StartTool(const std::vector<std::string>& args, DWORD timeoutMs = 120000);

// The folder of tolvawrite.exe (with its copy of TolvaWriter.dll), ending with a backslash.
std::string ToolFolder();

// The lines of a text, "\r" and "\n" both ending one.
std::vector<std::string> SplitLines(const std::string& text, bool carriageReturnEnds);
