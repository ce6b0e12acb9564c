// What the bench attaches at the DLL's import table beside the virtual device, and the
// entries its reference loops call through, so that a job and its reference pay for
// the same probes:
// - PostMessageA: counts the posts; at a job's last message it reads the posting
//   thread's CPU time, since the worker ends right after it;
// - DeviceIoControl: counts the device commands and the bytes they moved, from which
//   the latency model's ceiling follows;
// - malloc, calloc, realloc: count the DLL's allocations (its heap has no other door);
// - MessageBoxA: an upload's success box is answered at once.
// The first post or command of a thread other than the host's moves it to the work CPU
// (cpu_pinning.h).
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

class ImportPatch;
class Lockstep;

struct ProbeCounts {
    long posts = 0;
    long commands = 0;
    uint64_t moved = 0;  // bytes of the commands' data phases, as the device reported them
    long allocations = 0;
};

class DllProbes {
public:
    // Attach after the virtual device, whose entries these pass calls on to.
    explicit DllProbes(HMODULE dll);
    ~DllProbes();
    DllProbes(const DllProbes&) = delete;
    DllProbes& operator=(const DllProbes&) = delete;

    bool active() const;
    ProbeCounts counts() const;
    // CPU seconds of the thread that posted the last final status (STATUS_FAILED or
    // STATUS_SUCCEEDED) since `Rearm`; negative until one arrives.
    double finalPosterCpu() const;
    void Rearm();
    // Every status post and device command is told to `lockstep` too (null: no more).
    void SetLockstep(Lockstep* lockstep) const;

    // The DLL's own entries as its code calls them (read once, after every patch).
    HANDLE CreateFile(const char* path, DWORD access, DWORD share, DWORD disposition) const;
    BOOL Control(HANDLE device, DWORD code, void* in, DWORD inLength, void* out, DWORD outLength) const;
    BOOL Close(HANDLE handle) const;
    BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const;
    DWORD Ticks() const;

private:
    std::vector<std::unique_ptr<ImportPatch>> m_patches;
    void* m_create = nullptr;
    void* m_control = nullptr;
    void* m_close = nullptr;
    void* m_post = nullptr;
    void* m_ticks = nullptr;
};

// CPU seconds (user and kernel) of a thread.
double ThreadCpuSeconds(HANDLE thread);
