#include "signal_cancel.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 100;  // how often the threads look whether they are to end

sigset_t CancelSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// The press left to the system: the process ends as the signal ends it.
[[noreturn]] void EndBySignal(int signal)
{
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(128 + signal);
}

}  // namespace

void SignalCancel::BlockInThisThread()
{
    const sigset_t set = CancelSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalCancel::SignalCancel(Action action) : m_action(std::move(action))
{
    BlockInThisThread();
    m_signals = std::thread(&SignalCancel::Wait, this);
}

SignalCancel::~SignalCancel()
{
    m_stop = true;
    if (m_signals.joinable())
        m_signals.join();
    if (m_input.joinable())
        m_input.join();
}

bool SignalCancel::Press()
{
    const int press = ++m_presses;
    return m_action(press);
}

// Waits in slices, so that the destructor can end the thread.
void SignalCancel::Wait()
{
    const sigset_t set = CancelSignals();
    const timespec slice = {0, kPollMs * 1000000L};
    while (!m_stop) {
        const int signal = sigtimedwait(&set, nullptr, &slice);
        if (signal > 0 && !Press())
            EndBySignal(signal);
    }
}

void SignalCancel::WatchInput() { m_input = std::thread(&SignalCancel::WatchStdin, this); }

void SignalCancel::WatchStdin()
{
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    while (!m_stop) {
        const int ready = poll(&input, 1, kPollMs);
        if (ready < 0)
            return;
        if (ready > 0) {
            // Any byte, or the end of the pipe: the parent's cancel.
            Press();
            return;
        }
    }
}
