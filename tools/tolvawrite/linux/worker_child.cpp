#include "worker_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>
#include <thread>

#include "host_system.h"

extern char** environ;

namespace {

constexpr unsigned kReapMs = 20;  // how often the ends of the workers are looked at

std::string ErrorText(const char* what, int error)
{
    return std::string(what) + " (error " + std::to_string(error) + ": " + std::strerror(error) + ")";
}

class LinuxWorker : public WorkerChild {
public:
    ~LinuxWorker() override
    {
        if (m_pid > 0 && !m_reaped) {
            Cancel();
            Reap(true);
        }
        if (m_reader.joinable())
            m_reader.join();
        CloseInput();
    }

    std::string Start(const std::string& program, const std::vector<std::string>& args, LineHandler onLine) override
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return ErrorText("cannot make a pipe", errno);
        if (pipe2(out, O_CLOEXEC) != 0) {
            const int error = errno;
            close(in[0]);
            close(in[1]);
            return ErrorText("cannot make a pipe", error);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        // The worker takes no Ctrl+C of its own (a process group of its own): its parent
        // stops it. It starts without the parent's blocked signals.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int error = posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(in[0]);
        close(out[1]);
        if (error != 0) {
            m_pid = -1;
            close(in[1]);
            close(out[0]);
            return ErrorText("cannot start a worker", error);
        }
        m_input = in[1];
        m_reader = std::thread(&LinuxWorker::Read, this, out[0], std::move(onLine));
        return "";
    }

    void Cancel() override { CloseInput(); }

    int Finish() override
    {
        Reap(true);
        if (m_reader.joinable())
            m_reader.join();
        if (WIFEXITED(m_status))
            return WEXITSTATUS(m_status);
        return WIFSIGNALED(m_status) ? 128 + WTERMSIG(m_status) : 1;
    }

    // Whether the worker has ended; collects its status once it has.
    bool Reap(bool wait)
    {
        if (m_pid <= 0 || m_reaped)
            return true;
        int status = 0;
        pid_t r;
        do {
            r = waitpid(m_pid, &status, wait ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == m_pid || r < 0) {
            m_status = r == m_pid ? status : 0;
            m_reaped = true;
        }
        return m_reaped;
    }

private:
    void CloseInput()
    {
        if (m_input >= 0)
            close(m_input);
        m_input = -1;
    }

    void Read(int fd, LineHandler onLine)
    {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                onLine(line);
            }
        }
        if (!pending.empty())
            onLine(pending);
        close(fd);
    }

    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = 0;
    int m_input = -1;  // the write end of its input; owned
    std::thread m_reader;
};

}  // namespace

std::unique_ptr<WorkerChild> NewWorkerChild() { return std::make_unique<LinuxWorker>(); }

int WaitForWorkerEnd(const std::vector<WorkerChild*>& running, unsigned milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        for (size_t i = 0; i < running.size(); ++i)
            if (static_cast<LinuxWorker*>(running[i])->Reap(false))
                return static_cast<int>(i);
        std::this_thread::sleep_for(std::chrono::milliseconds(kReapMs));
    } while (std::chrono::steady_clock::now() < until);
    return -1;
}

// This very program (tolvawrite, or tolvawrite-virtual for a dry run's workers).
std::string WorkerProgram()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : ProgramFolder() + "tolvawrite";
}
