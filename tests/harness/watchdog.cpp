#include "harness/watchdog.h"

#include <cstdio>

Watchdog::Watchdog(const std::string& what, DWORD timeoutMs) : m_what(what), m_timeoutMs(timeoutMs)
{
    m_done.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    m_thread.Reset(CreateThread(nullptr, 0, &Watchdog::Run, this, 0, nullptr));
}

Watchdog::~Watchdog()
{
    SetEvent(m_done.Get());
    if (m_thread)
        WaitForSingleObject(m_thread.Get(), INFINITE);
}

DWORD WINAPI Watchdog::Run(LPVOID param)
{
    auto* self = static_cast<Watchdog*>(param);
    if (WaitForSingleObject(self->m_done.Get(), self->m_timeoutMs) == WAIT_TIMEOUT) {
        std::fprintf(stderr, "watchdog: still waiting after %lu ms for: %s\n", self->m_timeoutMs,
                     self->m_what.c_str());
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
}
