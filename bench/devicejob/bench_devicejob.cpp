// Device job benchmark: prints its figures; run by scripts/bench.sh.
//
// Latency model of the virtual device: every command costs 120 us, and its data moves
// at 40 MB/s. The ceiling of a job is what the model charges for the commands the job
// sends (counted in a recorded run); the figure is that ceiling over the measured time.
// Without latency: host CPU time per MiB of the process (job and device model together)
// beside a plain 4096-byte ReadFile loop over the same file. Allocations: every malloc,
// calloc and realloc of the DLL, counted over a small and a large job.
#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "TolvaWriter.h"
#include "fake_clock.h"
#include "harness/dist_dll.h"
#include "host_window.h"
#include "harness/temp_dir.h"
#include "import_patch.h"
#include "virtual_device.h"

namespace {

constexpr double LATENCY_US = 120.0;
constexpr double BYTES_PER_SECOND = 40e6;
constexpr uint32_t IMAGE_BYTES = 64u << 20;
constexpr uint32_t SMALL_BYTES = 64u << 10;
constexpr double MIB = 1024.0 * 1024.0;

LONG g_allocations = 0;
using MallocFn = void*(__cdecl*)(size_t);
using CallocFn = void*(__cdecl*)(size_t, size_t);
using ReallocFn = void*(__cdecl*)(void*, size_t);
MallocFn g_malloc = nullptr;
CallocFn g_calloc = nullptr;
ReallocFn g_realloc = nullptr;
void* __cdecl CountingMalloc(size_t n) { InterlockedIncrement(&g_allocations); return g_malloc(n); }
void* __cdecl CountingCalloc(size_t n, size_t m) { InterlockedIncrement(&g_allocations); return g_calloc(n, m); }
void* __cdecl CountingRealloc(void* p, size_t n) { InterlockedIncrement(&g_allocations); return g_realloc(p, n); }

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(to.QuadPart - from.QuadPart) / double(f.QuadPart);
}

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto value = [](const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
    return value(kernel) + value(user);
}

struct Run {
    double wall;
    double cpu;
    bool ok;
};

class Bench {
public:
    Bench() : m_dir(NewTempDir("bench-devicejob"))
    {
        m_device.Attach(m_dll.module());
        m_clock.Attach(m_dll.module());
        m_device.SetVolume('E', VolumeKind::Device);
        m_device.SetAwayRounds(1);
        CreateDirectoryA((m_dll.folder() + "UsbUbp").c_str(), nullptr);
        CreateDirectoryA((m_dll.folder() + "ImageWriter").c_str(), nullptr);
        WriteFileBytes(m_dll.folder() + "UsbUbp\\boot.bin", PatternBytes(8192, 1));
        WriteFileBytes(m_dll.folder() + "ImageWriter\\writer.bin", PatternBytes(8192, 2));
    }
    ~Bench() { m_dll.CancelDownload(); }

    HMODULE module() const { return m_dll.module(); }
    VirtualDevice& device() { return m_device; }
    std::string Image(uint32_t bytes)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "image-%010u.bin", bytes);  // one length for every size
        std::string path = m_dir + name;
        if (!FileExists(path))
            WriteFileBytes(path, PatternBytes(bytes, 3));
        return path;
    }
    std::string Path(const char* name) const { return m_dir + name; }

    // One modeless job, timed from the call to its final message.
    Run Job(int mode, const std::string& image, uint32_t bytes)
    {
        if (mode == MODE_WRITE)
            m_device.SetState(DeviceState::Loader);
        std::string upload = Path("upload.bin");
        char* ubp = const_cast<char*>(mode == MODE_UPLOAD ? upload.c_str() : "boot.bin");
        size_t before = m_host.messages().size();
        double cpu0 = ProcessCpuSeconds();
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        m_dll.Write(1, ubp, const_cast<char*>("writer.bin"), image.c_str(), int(bytes / 512), nullptr, 0, 0,
                    m_host.hwnd(), mode, 0, int(0xFFE7A000), 0);
        bool ok = WaitFinal(before);
        QueryPerformanceCounter(&t1);
        double cpu1 = ProcessCpuSeconds();
        if (mode == MODE_UPLOAD)
            CloseUploadBox();
        m_dll.CancelDownload();
        return {Seconds(t0, t1), cpu1 - cpu0, ok};
    }

private:
    bool WaitFinal(size_t before)
    {
        for (;;) {
            PumpMessages(1);
            for (size_t i = before; i < m_host.messages().size(); ++i)
                if (m_host.messages()[i].code < 0)
                    return m_host.messages()[i].code == STATUS_SUCCEEDED;
        }
    }
    static void CloseUploadBox()
    {
        for (int i = 0; i < 500; ++i) {
            HWND box = FindWindowA("#32770", "Success");
            if (box) {
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(10);
        }
    }

    DistDll m_dll;
    VirtualDevice m_device;
    FakeClock m_clock;
    HostWindow m_host;
    std::string m_dir;
};

// What the latency model charges for the recorded commands.
double ModelSeconds(const std::vector<CommandRecord>& commands)
{
    double seconds = 0;
    for (const CommandRecord& c : commands)
        seconds += LATENCY_US / 1e6 + c.moved / BYTES_PER_SECOND;
    return seconds;
}

// The process's CPU clock ticks in steps of about 16 ms, more than one pass over the
// file costs: read it again and again until the clock has moved well past its step.
double PlainReadCpuPerMiB(const std::string& path)
{
    constexpr double MIN_CPU_SECONDS = 0.5;
    static BYTE block[4096];
    double cpu0 = ProcessCpuSeconds();
    uint64_t total = 0;
    do {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 0.0;
        DWORD got = 0;
        while (ReadFile(file, block, sizeof(block), &got, nullptr) && got > 0)
            total += got;
        CloseHandle(file);
    } while (ProcessCpuSeconds() - cpu0 < MIN_CPU_SECONDS);
    return (ProcessCpuSeconds() - cpu0) / (double(total) / MIB);
}

// The device model alone: the commands a job sends for `bytes` of area 1 (a set-address
// and two 2048-byte blocks per 4096 bytes), issued straight from this program.
class DirectDevice {
public:
    // Calls the functions that the DLL's import table now points at: the model's own.
    explicit DirectDevice(HMODULE dll)
        : m_create(reinterpret_cast<CreateFn>(*FindImportSlot(dll, "KERNEL32.dll", "CreateFileA"))),
          m_ioctl(reinterpret_cast<IoctlFn>(*FindImportSlot(dll, "KERNEL32.dll", "DeviceIoControl"))),
          m_close(reinterpret_cast<CloseFn>(*FindImportSlot(dll, "KERNEL32.dll", "CloseHandle")))
    {
        m_volume = m_create("\\\\?\\E:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    }
    ~DirectDevice() { m_close(m_volume); }
    DirectDevice(const DirectDevice&) = delete;
    DirectDevice& operator=(const DirectDevice&) = delete;

    double CpuPerMiB(bool write, uint32_t bytes)
    {
        static BYTE block[4096];
        Short(0x55, 0);
        Short(0x62, 1);
        double cpu0 = ProcessCpuSeconds();
        for (uint32_t done = 0; done < bytes; done += 4096) {
            Short(0x55, done / 512);
            Block(write, block);
            Block(write, block + 2048);
        }
        return (ProcessCpuSeconds() - cpu0) / (double(bytes) / MIB);
    }

private:
    struct Buffered {
        SCSI_PASS_THROUGH header;
        ULONG filler;
        UCHAR sense[32];
        UCHAR data[8];
    };
    void Short(BYTE command, DWORD param)
    {
        Buffered request = {};
        Fill(request.header, command, param, SCSI_IOCTL_DATA_IN, 8);
        request.header.DataBufferOffset = offsetof(Buffered, data);
        request.header.SenseInfoOffset = offsetof(Buffered, sense);
        DWORD got = 0;
        if (!m_ioctl(m_volume, IOCTL_SCSI_PASS_THROUGH, &request, sizeof(SCSI_PASS_THROUGH), &request,
                             sizeof(request), &got, nullptr))
            ++m_failures;
    }
    void Block(bool write, BYTE* data)
    {
        struct {
            SCSI_PASS_THROUGH_DIRECT header;
            ULONG filler;
            UCHAR sense[32];
        } request = {};
        Fill(request.header, write ? 0x72 : 0x71, 2048, write ? SCSI_IOCTL_DATA_OUT : SCSI_IOCTL_DATA_IN, 2048);
        request.header.DataBuffer = data;
        request.header.SenseInfoOffset = offsetof(decltype(request), sense);
        DWORD got = 0;
        if (!m_ioctl(m_volume, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof(request), &request,
                             sizeof(request), &got, nullptr) ||
            request.header.DataTransferLength != 2048)
            ++m_failures;
    }
    template <typename Header> static void Fill(Header& h, BYTE command, DWORD param, UCHAR direction, ULONG length)
    {
        h.Length = sizeof(Header);
        h.TargetId = 1;
        h.CdbLength = 10;
        h.SenseInfoLength = 32;
        h.DataIn = direction;
        h.DataTransferLength = length;
        h.TimeOutValue = 100;
        h.Cdb[0] = 0x06;
        h.Cdb[1] = command;
        for (int i = 0; i < 4; ++i)
            h.Cdb[2 + i] = BYTE(param >> (8 * i));
    }

    using CreateFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    using IoctlFn = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    using CloseFn = BOOL(WINAPI*)(HANDLE);
    CreateFn m_create;
    IoctlFn m_ioctl;
    CloseFn m_close;
    HANDLE m_volume;  // owned

public:
    int m_failures = 0;  // requests the model refused or cut short
};

const char* Name(int mode) { return mode == MODE_WRITE ? "write" : mode == MODE_VERIFY ? "verify" : "upload"; }

}  // namespace

int main()
{
    Bench bench;
    std::string image = bench.Image(IMAGE_BYTES);
    const int modes[] = {MODE_WRITE, MODE_VERIFY, MODE_UPLOAD};

    std::printf("image %u MiB; latency model %.0f us per command, %.0f MB/s of data\n", IMAGE_BYTES >> 20,
                LATENCY_US, BYTES_PER_SECOND / 1e6);
    std::printf("%-7s %9s %9s %9s %8s %10s\n", "job", "commands", "model s", "taken s", "ratio", "MB/s");
    double ceilings[3] = {};
    for (int i = 0; i < 3; ++i) {
        bench.device().SetRecording(true);
        bench.device().ClearRecords();
        bench.Job(modes[i], image, IMAGE_BYTES);
        auto commands = bench.device().commands();
        ceilings[i] = ModelSeconds(commands);
        bench.device().ClearRecords();
        bench.device().SetRecording(false);
        bench.device().SetLatency(LATENCY_US, BYTES_PER_SECOND);
        Run run = bench.Job(modes[i], image, IMAGE_BYTES);
        bench.device().SetLatency(0, 0);
        std::printf("%-7s %9zu %9.2f %9.2f %8.3f %10.2f%s\n", Name(modes[i]), commands.size(), ceilings[i], run.wall,
                    ceilings[i] / run.wall, IMAGE_BYTES / 1e6 / run.wall, run.ok ? "" : "  (job failed)");
    }

    std::printf("\nno latency: CPU ms per MiB of the process; the device model runs in the job's thread,\n"
                "so its own cost (the same commands sent straight to it) is shown and taken off\n");
    double plain = PlainReadCpuPerMiB(image);
    std::printf("%-12s %8.3f\n", "plain read", plain * 1e3);
    std::printf("%-7s %9s %9s %9s %14s\n", "job", "job+model", "model", "job", "job/plain read");
    double perMiB[3] = {};
    bool ok[3] = {};
    for (int i = 0; i < 3; ++i) {
        Run run = bench.Job(modes[i], image, IMAGE_BYTES);
        perMiB[i] = run.cpu / (IMAGE_BYTES / MIB);
        ok[i] = run.ok;
    }
    // Last, since the model's own writes replace the image on the device.
    double model[2] = {};
    for (bool write : {false, true}) {
        DirectDevice direct(bench.module());
        model[write] = direct.CpuPerMiB(write, IMAGE_BYTES);
        if (direct.m_failures)
            std::printf("(the model refused %d of the direct requests)\n", direct.m_failures);
    }
    for (int i = 0; i < 3; ++i) {
        double own = model[modes[i] == MODE_WRITE];
        double job = perMiB[i] - own;
        std::printf("%-7s %9.3f %9.3f %9.3f %14.1f%s\n", Name(modes[i]), perMiB[i] * 1e3, own * 1e3, job * 1e3,
                    plain > 0 ? job / plain : 0.0, ok[i] ? "" : "  (job failed)");
    }

    std::printf("\nallocations by the DLL (malloc, calloc, realloc) per job\n");
    ImportPatch m(bench.module(), "msvcrt.dll", "malloc", reinterpret_cast<const void*>(&CountingMalloc));
    ImportPatch c(bench.module(), "msvcrt.dll", "calloc", reinterpret_cast<const void*>(&CountingCalloc));
    ImportPatch r(bench.module(), "msvcrt.dll", "realloc", reinterpret_cast<const void*>(&CountingRealloc));
    g_malloc = m.original_as<MallocFn>();
    g_calloc = c.original_as<CallocFn>();
    g_realloc = r.original_as<ReallocFn>();
    std::string small = bench.Image(SMALL_BYTES);
    std::printf("%-7s %12s %12s %16s\n", "job", "16 blocks", "16384 blocks", "per extra block");
    for (int mode : modes) {
        g_allocations = 0;
        bench.Job(mode, small, SMALL_BYTES);
        LONG few = g_allocations;
        g_allocations = 0;
        bench.Job(mode, image, IMAGE_BYTES);
        LONG many = g_allocations;
        std::printf("%-7s %12ld %12ld %16.4f\n", Name(mode), few, many,
                    double(many - few) / double((IMAGE_BYTES - SMALL_BYTES) / 4096));
    }
    return 0;
}
