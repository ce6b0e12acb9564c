/*
 * Redirects chosen imports of the DLL to counting wrappers that pass the calls on, and offers the
 * patched entries to the reference loops. The wrappers are plain functions, so their counters, the
 * original entries and the current lockstep are globals shared by every DllProbes. The constructor
 * patches first and reads the entries afterwards, so a loop's post or device command runs through
 * the same wrapper as the DLL's. The counters are not reset; a run's figures are the difference of
 * two snapshots.
 */
#include "dll_probes.h"

#include <ntddscsi.h>
#include <winioctl.h>

#include <cstdlib>

#include "TolvaWriter.h"
#include "cpu_pinning.h"
#include "import_patch.h"
#include "lockstep.h"

namespace {

using PostFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
using ControlFn = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using CreateFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using CloseFn = BOOL(WINAPI*)(HANDLE);
using TicksFn = DWORD(WINAPI*)();
using MallocFn = void*(__cdecl*)(size_t);
using CallocFn = void*(__cdecl*)(size_t, size_t);
using ReallocFn = void*(__cdecl*)(void*, size_t);

// Offset of DataTransferLength in both pass-through headers.
constexpr size_t TRANSFER_LENGTH_OFFSET = 12;

// These start as the bench's own functions, and an entry is replaced only when its import was
// really patched.
struct Originals {
    PostFn post = &PostMessageA;
    ControlFn control = &DeviceIoControl;
    MallocFn malloc = &std::malloc;
    CallocFn calloc = &std::calloc;
    ReallocFn realloc = &std::realloc;
} g_real;

volatile LONG g_posts = 0;
volatile LONG g_commands = 0;
volatile LONG g_allocations = 0;
volatile LONGLONG g_moved = 0;
volatile LONGLONG g_finalCpuTicks = -1;  // 100 ns units
Lockstep* volatile g_lockstep = nullptr;

// User and kernel time together in 100 ns units: 300000 kernel and 200000 user ticks give 500000,
// or 0.05 s. A failed query gives 0.
LONGLONG ThreadTicks(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return 0;
    auto value = [](const FILETIME& t) {
        return static_cast<LONGLONG>(ULONGLONG(t.dwHighDateTime) << 32 | t.dwLowDateTime);
    };
    return value(kernel) + value(user);
}

BOOL WINAPI CountingPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PinWorkThread();
    InterlockedIncrement(&g_posts);
    // The CPU time is taken before the post goes out, so it is already stored when the host sees
    // the final status and reads it.
    if (message == WM_DOWNLOAD_STATUS && (lParam == STATUS_FAILED || lParam == STATUS_SUCCEEDED))
        InterlockedExchange64(&g_finalCpuTicks, ThreadTicks(GetCurrentThread()));
    // OnPost may block until the other side hands the turn back, so a yielding thread's message
    // leaves only once its next turn has begun.
    if (Lockstep* lockstep = g_lockstep; lockstep && message == WM_DOWNLOAD_STATUS)
        lockstep->OnPost(lParam);
    return g_real.post(window, message, wParam, lParam);
}

// Counts after the real call, because the transferred length is known only then. A failed command
// counts as a command that moved 0 bytes, and other control codes pass uncounted.
BOOL WINAPI CountingControl(HANDLE device, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
                            LPDWORD returned, LPOVERLAPPED overlapped)
{
    PinWorkThread();
    BOOL ok = g_real.control(device, code, in, inLength, out, outLength, returned, overlapped);
    if (code == IOCTL_SCSI_PASS_THROUGH || code == IOCTL_SCSI_PASS_THROUGH_DIRECT) {
        InterlockedIncrement(&g_commands);
        ULONG moved = 0;
        // The output must hold at least 16 bytes for the 4-byte length at offset 12 to lie inside
        // it.
        if (ok && out && outLength >= TRANSFER_LENGTH_OFFSET + sizeof(ULONG))
            moved = *reinterpret_cast<const ULONG*>(static_cast<BYTE*>(out) + TRANSFER_LENGTH_OFFSET);
        InterlockedExchangeAdd64(&g_moved, moved);
        if (Lockstep* lockstep = g_lockstep)
            lockstep->OnCommand(moved);
    }
    return ok;
}

// Returns at once without showing anything, so no thread is held up by a box; the original entry
// is not kept because nothing calls it.
int WINAPI AnsweringBox(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

void* __cdecl CountingMalloc(size_t n)
{
    InterlockedIncrement(&g_allocations);
    return g_real.malloc(n);
}
void* __cdecl CountingCalloc(size_t n, size_t size)
{
    InterlockedIncrement(&g_allocations);
    return g_real.calloc(n, size);
}
// Each realloc counts as one allocation, whether or not the block moves.
void* __cdecl CountingRealloc(void* p, size_t n)
{
    InterlockedIncrement(&g_allocations);
    return g_real.realloc(p, n);
}

// An inactive patch has no original to give, so the default stays in place.
template <typename Fn> void Keep(const ImportPatch& patch, Fn* original)
{
    if (patch.active())
        *original = patch.original_as<Fn>();
}

// Reads what the import slot holds now, a wrapper if it was patched; null when the DLL does not
// import the name, which active() then reports.
void* Entry(HMODULE dll, const char* dllName, const char* name)
{
    void** slot = FindImportSlot(dll, dllName, name);
    return slot ? *slot : nullptr;
}

}  // namespace

double ThreadCpuSeconds(HANDLE thread) { return ThreadTicks(thread) / 1e7; }

DllProbes::DllProbes(HMODULE dll)
{
    auto patch = [&](const char* from, const char* name, const void* replacement) -> const ImportPatch& {
        // Each patch is held by pointer, so the returned reference stays valid when the vector
        // grows.
        m_patches.push_back(std::make_unique<ImportPatch>(dll, from, name, replacement));
        return *m_patches.back();
    };
    Keep(patch("USER32.dll", "PostMessageA", reinterpret_cast<const void*>(&CountingPost)), &g_real.post);
    Keep(patch("KERNEL32.dll", "DeviceIoControl", reinterpret_cast<const void*>(&CountingControl)), &g_real.control);
    Keep(patch("msvcrt.dll", "malloc", reinterpret_cast<const void*>(&CountingMalloc)), &g_real.malloc);
    Keep(patch("msvcrt.dll", "calloc", reinterpret_cast<const void*>(&CountingCalloc)), &g_real.calloc);
    Keep(patch("msvcrt.dll", "realloc", reinterpret_cast<const void*>(&CountingRealloc)), &g_real.realloc);
    patch("USER32.dll", "MessageBoxA", reinterpret_cast<const void*>(&AnsweringBox));
    // These reads must follow the patches above, or the loops would call the unpatched entries and
    // their posts and commands would go uncounted.
    m_create = Entry(dll, "KERNEL32.dll", "CreateFileA");
    m_control = Entry(dll, "KERNEL32.dll", "DeviceIoControl");
    m_close = Entry(dll, "KERNEL32.dll", "CloseHandle");
    m_post = Entry(dll, "USER32.dll", "PostMessageA");
    m_ticks = Entry(dll, "KERNEL32.dll", "GetTickCount");
}

DllProbes::~DllProbes()
{
    // Restored in reverse order, so each entry gets back what it held before.
    while (!m_patches.empty())
        m_patches.pop_back();
}

bool DllProbes::active() const
{
    for (const auto& p : m_patches)
        if (!p->active())
            return false;
    return m_create && m_control && m_close && m_post && m_ticks;
}

ProbeCounts DllProbes::counts() const
{
    ProbeCounts c;
    c.posts = g_posts;
    c.commands = g_commands;
    // Exchanging 0 for 0 changes nothing and serves as an atomic read, since a plain 64-bit read
    // can tear in a 32-bit process.
    c.moved = static_cast<uint64_t>(InterlockedCompareExchange64(&g_moved, 0, 0));
    c.allocations = g_allocations;
    return c;
}

double DllProbes::finalPosterCpu() const
{
    LONGLONG ticks = InterlockedCompareExchange64(&g_finalCpuTicks, 0, 0);
    return ticks < 0 ? -1.0 : ticks / 1e7;
}

void DllProbes::Rearm() { InterlockedExchange64(&g_finalCpuTicks, -1); }

void DllProbes::SetLockstep(Lockstep* lockstep) const { g_lockstep = lockstep; }

HANDLE DllProbes::CreateFile(const char* path, DWORD access, DWORD share, DWORD disposition) const
{
    return reinterpret_cast<CreateFn>(m_create)(path, access, share, nullptr, disposition,
                                                                 FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL DllProbes::Control(HANDLE device, DWORD code, void* in, DWORD inLength, void* out, DWORD outLength) const
{
    // DeviceIoControl needs somewhere to put the returned count when no OVERLAPPED is given, even
    // though the count is dropped here.
    DWORD returned = 0;
    return reinterpret_cast<ControlFn>(m_control)(device, code, in, inLength, out, outLength,
                                                                      &returned, nullptr);
}

BOOL DllProbes::Close(HANDLE handle) const { return reinterpret_cast<CloseFn>(m_close)(handle); }

BOOL DllProbes::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const
{
    return reinterpret_cast<PostFn>(m_post)(window, message, wParam, lParam);
}

DWORD DllProbes::Ticks() const { return reinterpret_cast<TicksFn>(m_ticks)(); }
