#include "tool_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace {

pid_t Spawn(const std::vector<std::string>& args, const std::string& cwd, int& out, int& err)
{
    int o[2], e[2];
    if (pipe(o) != 0 || pipe(e) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, o[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, e[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, o[0]);
    posix_spawn_file_actions_addclose(&actions, e[0]);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> argv{const_cast<char*>(TOLVAWRITE_VIRTUAL)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, TOLVAWRITE_VIRTUAL, &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(o[1]);
    close(e[1]);
    out = o[0];
    err = e[0];
    return pid;
}

bool Drain(int& fd, std::string& into)
{
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<size_t>(n));
        return true;
    }
    close(fd);
    fd = -1;
    return false;
}

}  // namespace

RunningTool::RunningTool(const std::vector<std::string>& args, const std::string& cwd)
{
    m_pid = Spawn(args, cwd, m_out, m_err);
}

RunningTool::~RunningTool()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        close(m_out);
    if (m_err >= 0)
        close(m_err);
}

bool RunningTool::ReadSome(int milliseconds)
{
    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    if (m_out < 0 && m_err < 0)
        return false;
    if (poll(fds, 2, milliseconds) <= 0)
        return true;
    if (m_out >= 0 && (fds[0].revents & (POLLIN | POLLHUP)))
        Drain(m_out, m_run.out);
    if (m_err >= 0 && (fds[1].revents & (POLLIN | POLLHUP)))
        Drain(m_err, m_run.err);
    return true;
}

bool RunningTool::WaitForLine(const std::string& text, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (m_run.out.find(text) != std::string::npos)
            return true;
        if (!ReadSome(100))
            return false;
    }
    return false;
}

void RunningTool::Signal(int signal) { kill(m_pid, signal); }

ToolRun RunningTool::Finish()
{
    while (ReadSome(1000)) {
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    m_run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_run;
}

ToolRun RunTool(const std::vector<std::string>& args, const std::string& cwd)
{
    RunningTool tool(args, cwd);
    return tool.Finish();
}

std::string FolderBytes(const std::string& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        if (!entry.is_regular_file() || name.rfind(".station", 0) == 0 || name.find(".lock") != std::string::npos)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files[name] = bytes.str();
    }
    std::string all;
    for (const auto& [name, bytes] : files)
        all += name + "\n" + std::to_string(bytes.size()) + "\n" + bytes;
    return all;
}
