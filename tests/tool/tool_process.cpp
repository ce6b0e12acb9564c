/*
 * Starts the tool as a child process with stdout and stderr on a pipe each, collects both texts
 * and the exit code, and cuts such text into lines. RunTool and StartTool both end in RunToolIn,
 * the latter on a second thread. The order there matters: the parent's write ends are closed after
 * the child has started and before the readers are joined, since a reader stops only when no write
 * end is left open.
 */
#include "tool_process.h"

#include <thread>

#include "framework/handle.h"

namespace {

// Quoted for the command line's parser: backslashes before the closing quote are doubled
// (a folder path ends with one). The tests pass no quotes inside arguments.
std::string Quoted(const std::string& arg)
{
    // For "out\" the last other character is at index 2 of 4, so one backslash is trailing and one
    // more is added; otherwise it would escape the closing quote. An argument that is empty or all
    // backslashes has no such character, and its whole length counts.
    const size_t last = arg.find_last_not_of('\\');
    const size_t trailing = last == std::string::npos ? arg.size() : arg.size() - last - 1;
    std::string quoted = "\"";
    quoted.append(arg).append(trailing, '\\').append("\"");
    return quoted;
}

void ReadAll(HANDLE pipe, std::string& into)
{
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        into.append(buffer, n);
}

// A pipe whose write end the child inherits; the read end stays here.
bool MakePipe(HANDLE& read, HANDLE& write)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    if (!CreatePipe(&read, &write, &sa, 0))
        return false;
    // CreatePipe made both ends inheritable, so the read end has to be taken out again.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

}  // namespace

std::string ToolFolder() { return TOLVAWRITE_DIR "\\"; }

ToolRun RunTool(const std::vector<std::string>& args, DWORD timeoutMs) { return RunToolIn(ToolFolder(), args, timeoutMs); }

ToolRun RunToolIn(const std::string& folder, const std::vector<std::string>& args, DWORD timeoutMs)
{
    ToolRun run;
    std::string commandLine = Quoted(folder + "tolvawrite.exe");
    for (const std::string& a : args)
        commandLine.append(" ").append(Quoted(a));
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!MakePipe(outRead, outWrite))
        return run;
    const CHandle outReadEnd(outRead);
    CHandle outWriteEnd(outWrite);
    if (!MakePipe(errRead, errWrite))
        return run;
    const CHandle errReadEnd(errRead);
    CHandle errWriteEnd(errWrite);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The child holds write ends of its own: with ours closed, the pipes end when it does.
    outWriteEnd.Reset();
    errWriteEnd.Reset();
    if (started) {
        const CHandle process(pi.hProcess);
        const CHandle thread(pi.hThread);
        // Both pipes are drained at once and during the wait: a child that fills a pipe nobody
        // reads would block and run into the time limit.
        std::thread outReader(ReadAll, outRead, std::ref(run.out));
        std::thread errReader(ReadAll, errRead, std::ref(run.err));
        run.finished = WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0;
        if (!run.finished)
            TerminateProcess(pi.hProcess, 255);
        outReader.join();
        errReader.join();
        GetExitCodeProcess(pi.hProcess, &run.exitCode);
    }
    return run;
}

std::future<ToolRun> StartTool(const std::vector<std::string>& args, DWORD timeoutMs)
{
    // The arguments are captured by copy, as the caller's vector is often a temporary that is gone
    // before the thread reads it.
    return std::async(std::launch::async, [args, timeoutMs] { return RunTool(args, timeoutMs); });
}

std::vector<std::string> SplitLines(const std::string& text, bool carriageReturnEnds)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        // With carriageReturnEnds, "10%\r20%\n" gives "10%" and "20%"; without it the "\r" is
        // dropped and the result is one line, "10%20%".
        if (c == '\n' || (c == '\r' && carriageReturnEnds)) {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    // Text after the last line end still counts as a line.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}
