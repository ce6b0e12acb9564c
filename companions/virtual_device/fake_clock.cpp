#include "fake_clock.h"

#include <atomic>

#include "framework/lock.h"
#include "import_patch.h"

class FakeClock::Impl {
public:
    static void WINAPI OnSleep(DWORD milliseconds);
    static DWORD WINAPI OnGetTickCount();

    mutable CCriticalSection lock;
    DWORD ticks = 0;
    DWORD step = 1;
    DWORD realSleepCap = 0;
    std::vector<DWORD> sleeps;
    std::vector<std::unique_ptr<ImportPatch>> patches;
};

namespace {
std::atomic<FakeClock::Impl*> g_clock{nullptr};
}

void WINAPI FakeClock::Impl::OnSleep(DWORD milliseconds)
{
    Impl* self = g_clock.load();
    if (!self)
        return;
    DWORD real = 0;
    {
        CLock guard(self->lock);
        self->sleeps.push_back(milliseconds);
        self->ticks += milliseconds;  // wraps at 2^32 as the real counter does
        real = milliseconds < self->realSleepCap ? milliseconds : self->realSleepCap;
    }
    if (real)
        ::Sleep(real);  // this program's own import, not the patched one
}

DWORD WINAPI FakeClock::Impl::OnGetTickCount()
{
    Impl* self = g_clock.load();
    if (!self)
        return 0;
    CLock guard(self->lock);
    DWORD now = self->ticks;
    self->ticks += self->step;
    return now;
}

FakeClock::FakeClock(DWORD startTicks) : m_impl(std::make_unique<Impl>())
{
    m_impl->ticks = startTicks;
    g_clock.store(m_impl.get());
}

FakeClock::~FakeClock()
{
    // The patches are destroyed while g_clock and the Impl still exist, so a call that arrives
    // meanwhile still finds its clock.
    m_impl->patches.clear();
    Impl* self = m_impl.get();
    // Clears the pointer only if it is still this clock's, so a clock created later stays in
    // place.
    g_clock.compare_exchange_strong(self, nullptr);
}

bool FakeClock::Attach(HMODULE module)
{
    auto sleep = std::make_unique<ImportPatch>(module, "KERNEL32.dll", "Sleep",
                                               reinterpret_cast<const void*>(&Impl::OnSleep));
    auto tick = std::make_unique<ImportPatch>(module, "KERNEL32.dll", "GetTickCount",
                                              reinterpret_cast<const void*>(&Impl::OnGetTickCount));
    bool any = sleep->active() || tick->active();
    CLock guard(m_impl->lock);
    m_impl->patches.push_back(std::move(sleep));
    m_impl->patches.push_back(std::move(tick));
    return any;
}

void FakeClock::SetTicks(DWORD ticks)
{
    CLock guard(m_impl->lock);
    m_impl->ticks = ticks;
}

void FakeClock::SetStepPerCall(DWORD step)
{
    CLock guard(m_impl->lock);
    m_impl->step = step;
}

void FakeClock::SetRealSleepCap(DWORD ms)
{
    CLock guard(m_impl->lock);
    m_impl->realSleepCap = ms;
}

DWORD FakeClock::ticks() const
{
    CLock guard(m_impl->lock);
    return m_impl->ticks;
}

std::vector<DWORD> FakeClock::sleeps() const
{
    CLock guard(m_impl->lock);
    return m_impl->sleeps;
}

void FakeClock::ClearSleeps()
{
    CLock guard(m_impl->lock);
    m_impl->sleeps.clear();
}
