// Everything a run needs, built once for the whole bench: the shipped DLL in a folder of
// its own with USBDisk.dll, the boot loader and the writer file beside it; the virtual
// device and the fake clock at its import table, the bench's probes over them; the
// host window; and the window server's CPU clock.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "bench_host.h"
#include "dll_probes.h"
#include "fake_clock.h"
#include "framework/handle.h"
#include "harness/dist_dll.h"
#include "lockstep.h"
#include "memory_meter.h"
#include "server_cpu.h"
#include "usbdisk_client.h"
#include "virtual_device.h"

// What one run cost, from its start to its last message at the host.
struct RunFigures {
    bool ok = false;
    double seconds = 0;
    double workerCpu = 0;  // the thread that posted the last message, up to that post
    double hostCpu = 0;    // the host's thread: its message loop
    double serverCpu = -1;  // the wineserver; negative when unknown
    ProbeCounts counts;    // what the run added to the probes' counts
    MemoryRange memory;
    // Its time when its last file's progress first reached each tenth (0 to 10); negative
    // for one that never came. Known for runs measured in lockstep.
    double tenthAt[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// Writes what the page cache holds of the file to disk, so that the next run does not
// pay for the writeback of this one's data.
void FlushToDisk(const std::string& path);

// The device's two areas, in files of the rig's folder, so that the bench can flush them
// between runs; removed once the device has closed them (the rig destroys it first).
class AreaFiles {
public:
    explicit AreaFiles(const std::string& folder);
    ~AreaFiles();
    AreaFiles(const AreaFiles&) = delete;
    AreaFiles& operator=(const AreaFiles&) = delete;

    const std::string& path(int area) const { return m_paths[area]; }

private:
    std::string m_paths[2];
};

class Rig {
public:
    explicit Rig(DWORD serverPid);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Why the rig cannot run, or null when it can.
    const char* problem() const;

    DistDll& dll() { return m_dll; }
    VirtualDevice& device() { return m_device; }
    const DllProbes& probes() const { return m_probes; }
    const UsbDiskClient& disk() const { return m_disk; }
    HWND host() const { return m_host.hwnd(); }
    const std::string& folder() const { return m_dll.folder(); }
    bool serverKnown() const { return m_server.known(); }

    // One run: `start` starts it (false: it did not start); timed to its last message.
    RunFigures Measure(const std::function<bool()>& start);
    // Two runs in lockstep (see lockstep.h), handing the turn over every `step` percent:
    // `first` is started, and `second` once the first hands its turn over; the figures
    // of each, in that order. The memory figures are those of both together.
    std::pair<RunFigures, RunFigures> MeasureInLockstep(const std::function<bool()>& first,
                                                        const std::function<bool()>& second, int step);
    // Flushes the device's areas, so that every run starts with none of their pages dirty.
    void FlushDeviceAreas() const;

private:
    DistDll m_dll;
    AreaFiles m_areas;
    bool m_diskCopied;
    VirtualDevice m_device;
    FakeClock m_clock;
    DllProbes m_probes;
    UsbDiskClient m_disk;
    BenchHost m_host;
    ServerCpu m_server;
    CHandle m_hostThread;  // a real handle to the host's thread
    Lockstep m_lockstep;
};

ProbeCounts operator-(const ProbeCounts& a, const ProbeCounts& b);
