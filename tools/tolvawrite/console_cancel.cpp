#include "console_cancel.h"

#include <utility>

namespace {

ConsoleCancel::Action* g_action = nullptr;  // the installed action; the handler finds it here
std::atomic<int> g_presses{0};
constexpr DWORD kInputPollMs = 100;

bool Press()
{
    const int press = ++g_presses;
    return g_action && (*g_action)(press);
}

}  // namespace

ConsoleCancel::ConsoleCancel(Action action)
{
    g_action = new Action(std::move(action));
    SetConsoleCtrlHandler(&Handler, TRUE);
}

ConsoleCancel::~ConsoleCancel()
{
    m_stop = true;
    if (m_watcher.joinable())
        m_watcher.join();
    SetConsoleCtrlHandler(&Handler, FALSE);
    delete std::exchange(g_action, nullptr);
}

int ConsoleCancel::presses() const { return g_presses; }

void ConsoleCancel::WatchInput(HANDLE input) { m_watcher = std::thread(&ConsoleCancel::Watch, this, input); }

// Polls, so that the destructor can end the thread: a blocking read would wait for the
// parent for ever.
void ConsoleCancel::Watch(HANDLE input)
{
    while (!m_stop) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr)) {
            // The parent closed its end (or ended): that is the cancel. Any other input
            // (not a pipe) has no parent to listen to.
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
                Press();
            return;
        }
        if (waiting > 0) {
            Press();
            return;
        }
        Sleep(kInputPollMs);
    }
}

BOOL WINAPI ConsoleCancel::Handler(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    return Press() ? TRUE : FALSE;
}
