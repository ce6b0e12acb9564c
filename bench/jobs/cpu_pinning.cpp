#include "cpu_pinning.h"

#include <windows.h>

namespace {

struct CpuPlan {
    DWORD_PTR work = 0;  // the one CPU of the work threads (0: leave every thread alone)
    DWORD_PTR rest = 0;
};

// The highest CPU the process may use does the work: `taskset` and the boot CPU's
// interrupts tend to the low numbers.
CpuPlan PlanCpus()
{
    CpuPlan plan;
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return plan;
    for (DWORD_PTR bit = DWORD_PTR(1) << (sizeof(DWORD_PTR) * 8 - 1); bit != 0; bit >>= 1)
        if (process & bit) {
            plan.work = bit;
            break;
        }
    plan.rest = process & ~plan.work ? process & ~plan.work : process;
    return plan;
}

const CpuPlan& Plan()
{
    static const CpuPlan plan = PlanCpus();
    return plan;
}

volatile DWORD g_hostThread = 0;
// Set in a thread once it is pinned. A slot of the system's own: this is asked at every
// post and device command, where the C runtime's thread-local variables cost a lock.
const DWORD g_pinnedSlot = TlsAlloc();

}  // namespace

void PinWorkThread()
{
    if (g_pinnedSlot == TLS_OUT_OF_INDEXES || TlsGetValue(g_pinnedSlot) || GetCurrentThreadId() == g_hostThread ||
        Plan().work == 0)
        return;
    TlsSetValue(g_pinnedSlot, reinterpret_cast<void*>(1));
    SetThreadAffinityMask(GetCurrentThread(), Plan().work);
}

void PinHostThread()
{
    g_hostThread = GetCurrentThreadId();
    if (Plan().rest != 0)
        SetThreadAffinityMask(GetCurrentThread(), Plan().rest);
}
