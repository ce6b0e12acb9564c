// Ctrl+C and Ctrl+Break on the console, and the parent's cancel for a worker process
// (the parent closes the worker's input). Each press runs the action on the handler's
// own thread, at once, with the number of presses so far; an action that returns false
// leaves the press to the system, which ends the process.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

class ConsoleCancel {
public:
    using Action = std::function<bool(int press)>;

    explicit ConsoleCancel(Action action);
    ~ConsoleCancel();
    ConsoleCancel(const ConsoleCancel&) = delete;
    ConsoleCancel& operator=(const ConsoleCancel&) = delete;

    // Treats the end of `input` (a pipe from the parent) as one press.
    void WatchInput(HANDLE input);
    int presses() const;

private:
    static BOOL WINAPI Handler(DWORD event);
    void Watch(HANDLE input);

    std::atomic<bool> m_stop{false};
    std::thread m_watcher;
};
