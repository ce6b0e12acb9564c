#include "worker_process.h"

namespace {

std::string PipeError() { return "cannot make a pipe (error " + std::to_string(GetLastError()) + ")"; }

}  // namespace

std::string QuotedArgument(const std::string& arg)
{
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

WorkerProcess::~WorkerProcess()
{
    if (m_process) {
        Cancel();
        WaitForSingleObject(m_process.Get(), INFINITE);
    }
    if (m_reader.joinable())
        m_reader.join();
}

std::string WorkerProcess::Start(const std::string& program, const std::vector<std::string>& args, LineHandler onLine)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0))
        return PipeError();
    CHandle childIn(inRead), parentIn(inWrite);
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0))
        return PipeError();
    CHandle parentOut(outRead), childOut(outWrite);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = outWrite;
    PROCESS_INFORMATION pi = {};
    std::string command = QuotedArgument(program);
    for (const std::string& a : args) {
        command += ' ';
        command += QuotedArgument(a);
    }
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi))
        return "cannot start a worker (error " + std::to_string(GetLastError()) + ")";
    const CHandle thread(pi.hThread);  // never waited on: closed with this function
    m_process.Reset(pi.hProcess);
    m_input = std::move(parentIn);
    m_output = std::move(parentOut);
    // The child's ends close here, so that the output ends when the worker does.
    m_reader = std::thread(&WorkerProcess::Read, this, std::move(onLine));
    return "";
}

void WorkerProcess::Read(LineHandler onLine)
{
    std::string pending;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(m_output.Get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
        pending.append(buffer, n);
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            onLine(line);
        }
    }
    if (!pending.empty())
        onLine(pending);
}

DWORD WorkerProcess::Finish()
{
    if (m_reader.joinable())
        m_reader.join();
    DWORD code = 1;
    if (!m_process || !GetExitCodeProcess(m_process.Get(), &code))
        return 1;
    return code;
}
