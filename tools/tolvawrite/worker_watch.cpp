#include "worker_watch.h"

#include <utility>

namespace {

WorkerWatch* g_watch = nullptr;  // the one installed watch; the replacement finds it here

}  // namespace

WorkerWatch::WorkerWatch(HMODULE dll)
{
    g_watch = this;
    m_patch = std::make_unique<ImportPatch>(dll, "KERNEL32.dll", "CreateThread", reinterpret_cast<const void*>(&Replacement));
}

WorkerWatch::~WorkerWatch()
{
    m_patch.reset();
    g_watch = nullptr;
}

OwnedHandle WorkerWatch::Take()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return std::exchange(m_started, OwnedHandle{});
}

HANDLE WINAPI WorkerWatch::Replacement(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                       LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD threadId)
{
    WorkerWatch* self = g_watch;
    const auto create = self->m_patch->original_as<decltype(&CreateThread)>();
    HANDLE thread = create(attributes, stackSize, start, parameter, flags, threadId);
    HANDLE copy = nullptr;
    if (thread && DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0)) {
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_started = OwnedHandle(copy);
    }
    return thread;
}
