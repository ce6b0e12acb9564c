// Prints commands per second through C_USBCmd and through a bare loop issuing the same
// DeviceIoControl requests to the same patched entry, their ratio, and the heap
// allocations counted around each loop.
#include <windows.h>
#include <ntddscsi.h>
#include <winioctl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/usb_cmd.h"
#include "import_patch.h"
#include "virtual_device.h"

namespace {

std::atomic<long> g_allocations{0};
using MallocFn = void*(__cdecl*)(size_t);
using CallocFn = void*(__cdecl*)(size_t, size_t);
using ReallocFn = void*(__cdecl*)(void*, size_t);
using HeapAllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
MallocFn g_malloc;
CallocFn g_calloc;
ReallocFn g_realloc;
HeapAllocFn g_heapAlloc;

void* __cdecl CountingMalloc(size_t n)
{
    ++g_allocations;
    return g_malloc(n);
}
void* __cdecl CountingCalloc(size_t n, size_t size)
{
    ++g_allocations;
    return g_calloc(n, size);
}
void* __cdecl CountingRealloc(void* p, size_t n)
{
    ++g_allocations;
    return g_realloc(p, n);
}
LPVOID WINAPI CountingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T n)
{
    ++g_allocations;
    return g_heapAlloc(heap, flags, n);
}

// Counts every heap allocation this program makes, from the channel and the device alike.
class AllocationCounter {
public:
    explicit AllocationCounter(HMODULE module)
        : m_malloc(module, "msvcrt.dll", "malloc", reinterpret_cast<const void*>(&CountingMalloc)),
          m_calloc(module, "msvcrt.dll", "calloc", reinterpret_cast<const void*>(&CountingCalloc)),
          m_realloc(module, "msvcrt.dll", "realloc", reinterpret_cast<const void*>(&CountingRealloc)),
          m_heapAlloc(module, "KERNEL32.dll", "HeapAlloc", reinterpret_cast<const void*>(&CountingHeapAlloc))
    {
        g_malloc = m_malloc.active() ? m_malloc.original_as<MallocFn>() : &std::malloc;
        g_calloc = m_calloc.active() ? m_calloc.original_as<CallocFn>() : &std::calloc;
        g_realloc = m_realloc.active() ? m_realloc.original_as<ReallocFn>() : &std::realloc;
        g_heapAlloc = m_heapAlloc.active() ? m_heapAlloc.original_as<HeapAllocFn>() : &HeapAlloc;
    }
    bool active() const { return m_malloc.active(); }

private:
    ImportPatch m_malloc, m_calloc, m_realloc, m_heapAlloc;
};

double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

struct Figure {
    double commandsPerSecond;
    double allocationsPerCommand;
};

template <typename Loop> Figure Measure(long commands, Loop loop)
{
    long before = g_allocations.load();
    double start = Now();
    loop();
    double seconds = Now() - start;
    return {commands / seconds, static_cast<double>(g_allocations.load() - before) / commands};
}

struct Buffered {
    SCSI_PASS_THROUGH header;
    ULONG reserved;
    UCHAR sense[32];
    UCHAR data[512];
};

struct Direct {
    SCSI_PASS_THROUGH_DIRECT header;
    ULONG reserved;
    UCHAR sense[32];
};

// The same requests the channel builds, filled once and issued again and again.
BOOL BareShort(HANDLE h)
{
    Buffered r = {};
    r.header.Length = sizeof(SCSI_PASS_THROUGH);
    r.header.TargetId = 1;
    r.header.CdbLength = 10;
    r.header.SenseInfoLength = 32;
    r.header.DataIn = SCSI_IOCTL_DATA_IN;
    r.header.DataTransferLength = 8;
    r.header.TimeOutValue = 100;
    r.header.DataBufferOffset = 80;
    r.header.SenseInfoOffset = 48;
    r.header.Cdb[0] = 0x06;
    r.header.Cdb[1] = 0x51;
    r.header.Cdb[2] = 3;
    DWORD returned = 0;
    return DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, &r, 44, &r, 88, &returned, nullptr);
}

BOOL BareBlock(HANDLE h, BYTE cmd, void* data)
{
    Direct r = {};
    r.header.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    r.header.TargetId = 1;
    r.header.CdbLength = 10;
    r.header.SenseInfoLength = 32;
    r.header.DataIn = SCSI_IOCTL_DATA_IN;
    r.header.DataTransferLength = 2048;
    r.header.TimeOutValue = 100;
    r.header.DataBuffer = data;
    r.header.SenseInfoOffset = 48;
    r.header.Cdb[0] = 0x06;
    r.header.Cdb[1] = cmd;
    r.header.Cdb[3] = 0x08;
    DWORD returned = 0;
    return DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, &r, 80, &r, 80, &returned, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    const long rounds = argc > 1 ? std::atol(argv[1]) : 200000;
    HMODULE self = GetModuleHandleA(nullptr);
    VirtualDevice device;
    device.Attach(self);
    device.SetVolume('E', VolumeKind::Device);
    device.SetRecording(false);
    C_USBCmd channel;
    if (channel.FindDevice() != 4) {
        std::printf("the virtual device was not found\n");
        return 1;
    }
    HANDLE h = channel.GetHandle();
    alignas(64) static BYTE buffer[4096];
    DWORD count = 0;
    AllocationCounter counter(self);

    Figure channelShort = Measure(rounds, [&] {
        for (long i = 0; i < rounds; ++i)
            channel.CheckDevice();
    });
    Figure bareShort = Measure(rounds, [&] {
        for (long i = 0; i < rounds; ++i)
            BareShort(h);
    });
    // ReadBlocks of 4096 bytes: one set-address and two block reads.
    const long blockRounds = rounds / 3;
    Figure channelBlocks = Measure(blockRounds * 3, [&] {
        for (long i = 0; i < blockRounds; ++i)
            channel.ReadBlocks(buffer, 4096, 0x1000, &count);
    });
    Figure bareBlocks = Measure(blockRounds * 3, [&] {
        for (long i = 0; i < blockRounds; ++i) {
            BareShort(h);
            BareBlock(h, 0x71, buffer);
            BareBlock(h, 0x71, buffer + 2048);
        }
    });

    // The counter's own check: one vector must count as one allocation.
    Figure control = Measure(1, [] { std::vector<int> probe(4); });
    std::printf("allocation counter %s; control: %.0f allocation for one vector\n",
                counter.active() ? "active" : "NOT active", control.allocationsPerCommand);
    std::printf("%-28s %14s %14s %10s %16s\n", "loop", "channel cmd/s", "bare cmd/s", "ratio", "allocs/cmd");
    std::printf("%-28s %14.0f %14.0f %10.3f %16.4f\n", "short command (CheckDevice)", channelShort.commandsPerSecond,
                bareShort.commandsPerSecond, channelShort.commandsPerSecond / bareShort.commandsPerSecond,
                channelShort.allocationsPerCommand);
    std::printf("%-28s %14.0f %14.0f %10.3f %16.4f\n", "ReadBlocks 4096", channelBlocks.commandsPerSecond,
                bareBlocks.commandsPerSecond, channelBlocks.commandsPerSecond / bareBlocks.commandsPerSecond,
                channelBlocks.allocationsPerCommand);
    std::printf("bare loops: %.4f and %.4f allocs/cmd\n", bareShort.allocationsPerCommand,
                bareBlocks.allocationsPerCommand);
    return 0;
}
