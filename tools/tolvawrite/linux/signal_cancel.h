// Ctrl+C (SIGINT, and SIGTERM) for the tool, and the parent's cancel for a worker process
// (the parent closes the worker's input). The signals are blocked in every thread and
// taken by one thread of this object's own, so that each press runs the action there, at
// once, with the number of presses so far, and may call into the library; an action that
// returns false leaves the press to the system, which ends the process as SIGINT does.
// Made before any other thread starts: the threads made later inherit the blocked mask.
#pragma once
#include <atomic>
#include <functional>
#include <thread>

class SignalCancel {
public:
    using Action = std::function<bool(int press)>;

    explicit SignalCancel(Action action);
    ~SignalCancel();
    SignalCancel(const SignalCancel&) = delete;
    SignalCancel& operator=(const SignalCancel&) = delete;

    // Blocks the signals in the calling thread (and the threads it makes from now on).
    static void BlockInThisThread();

    // Treats the end of standard input (a pipe from the parent) as one press.
    void WatchInput();
    int presses() const { return m_presses; }

private:
    void Wait();
    void WatchStdin();
    bool Press();

    Action m_action;
    std::atomic<int> m_presses{0};
    std::atomic<bool> m_stop{false};
    std::thread m_signals;
    std::thread m_input;
};
