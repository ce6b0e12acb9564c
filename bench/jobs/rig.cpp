/*
 * Sets up the DLL with its virtual device, clock, probes and disk library, and measures jobs
 * through it. Measure times a single run between two snapshots, while MeasureInLockstep lets two
 * runs share the time in turns and takes their figures from the lockstep. Both start the work on
 * the calling thread and then wait there for the final statuses. A setup failure does not stop
 * construction, so problem() has to be asked before measuring.
 */
#include "rig.h"

#include "cpu_pinning.h"
#include "harness/temp_dir.h"

namespace {

bool PlaceBesideDll(const std::string& folder)
{
    // The results are ignored because the folders may already exist; if one is really missing, the
    // file write into it fails instead.
    CreateDirectoryA((folder + "UsbUbp").c_str(), nullptr);
    CreateDirectoryA((folder + "ImageWriter").c_str(), nullptr);
    return WriteFileBytes(folder + "UsbUbp\\boot.bin", PatternBytes(8192, 1)) &&
           WriteFileBytes(folder + "ImageWriter\\writer.bin", PatternBytes(8192, 2)) &&
           CopyFileA(BuiltUsbDiskPath().c_str(), (folder + "USBDisk.dll").c_str(), FALSE);
}

// The virtual device and the fake clock go first: the probes pass calls on to them.
HANDLE RealHandleOfThisThread()
{
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it. The lockstep
    // reads the host's CPU time from worker threads, so it needs this duplicate.
    HANDLE thread = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    return thread;
}

// Hands the module back so that both attachments can happen inside the initializer of m_probes,
// before its constructor runs.
HMODULE AttachOutsideWorld(HMODULE dll, VirtualDevice& device, FakeClock& clock)
{
    device.Attach(dll);
    clock.Attach(dll);
    return dll;
}

}  // namespace

void FlushToDisk(const std::string& path)
{
    // Flushing needs write access, and the wide sharing lets the open succeed beside other handles
    // to the file. A file that cannot be opened is skipped.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const CHandle opened(file);
    FlushFileBuffers(file);
}

AreaFiles::AreaFiles(const std::string& folder) : m_paths{folder + "area0.bin", folder + "area1.bin"} {}

AreaFiles::~AreaFiles()
{
    for (const auto& path : m_paths)
        DeleteFileA(path.c_str());
}

// Members are built in the order the class declares them, not the order written here. The folder
// comes from m_dll, the probes need the device and clock, and the lockstep needs the thread
// handle, window and server, so those must be declared earlier.
Rig::Rig(DWORD serverPid)
    : m_areas(m_dll.folder()),
      m_diskCopied(PlaceBesideDll(m_dll.folder())),
      m_probes(AttachOutsideWorld(m_dll.module(), m_device, m_clock)),
      m_disk(m_dll.folder() + "USBDisk.dll"),
      m_server(serverPid),
      m_hostThread(RealHandleOfThisThread()),
      m_lockstep(m_hostThread.Get(), m_host.hwnd(), m_server)
{
    PinHostThread();
    m_device.SetAreaFile(0, m_areas.path(0));
    m_device.SetAreaFile(1, m_areas.path(1));
    m_device.SetVolume('E', VolumeKind::Device);
    m_device.SetAwayRounds(1);
    m_device.SetRecording(false);
    if (m_disk.loaded()) {
        m_disk.Reset();
        m_disk.RecordCalls(false);
    }
}

Rig::~Rig()
{
    // The probes keep this pointer in a global, so it is cleared before the lockstep is destroyed.
    m_probes.SetLockstep(nullptr);
}

// Names the first failure found, or returns null when the rig can be used.
const char* Rig::problem() const
{
    if (!m_dll.module())
        return "the shipped DLL cannot be loaded";
    if (!m_diskCopied || !m_disk.loaded())
        return "USBDisk.dll, the boot loader or the writer file cannot be placed beside the DLL";
    if (!m_probes.active())
        return "the probes cannot be attached to the DLL's import table";
    return nullptr;
}

RunFigures Rig::Measure(const std::function<bool()>& start)
{
    RunFigures run;
    const ProbeCounts counts0 = m_probes.counts();
    // Forgets the previous run's final poster, so that a run without a final status reports -1 and
    // not an old figure.
    m_probes.Rearm();
    run.memory.Start();
    const double host0 = ThreadCpuSeconds(GetCurrentThread());
    const double server0 = m_server.seconds();
    LARGE_INTEGER t0, t1, frequency;
    // The clock starts after the other readings and stops before the closing ones, which keeps
    // their cost out of the measured time.
    QueryPerformanceCounter(&t0);
    // When start returns false there is no wait, since no final status may ever come.
    run.ok = start() && m_host.WaitForFinal(run.memory) == STATUS_SUCCEEDED;
    QueryPerformanceCounter(&t1);
    const double server1 = m_server.seconds();
    run.hostCpu = ThreadCpuSeconds(GetCurrentThread()) - host0;
    run.memory.Finish();
    QueryPerformanceFrequency(&frequency);
    run.seconds = double(t1.QuadPart - t0.QuadPart) / double(frequency.QuadPart);
    run.workerCpu = m_probes.finalPosterCpu();
    run.serverCpu = server0 >= 0 && server1 >= 0 ? server1 - server0 : -1;
    run.counts = m_probes.counts() - counts0;
    return run;
}

std::pair<RunFigures, RunFigures> Rig::MeasureInLockstep(const std::function<bool()>& first,
                                                         const std::function<bool()>& second, int step)
{
    const ProbeCounts counts0 = m_probes.counts();
    m_lockstep.Arm(step);
    m_probes.SetLockstep(&m_lockstep);
    MemoryRange memory;
    memory.Start();
    bool started[2] = {};
    // Runs inside WaitForFinals, once the first side yields its turn or ends.
    const std::function<void()> startSecond = [&] {
        // Starting comes before the call, because the new thread may post at once and is matched
        // to the side then pending.
        m_lockstep.Starting(1);
        started[1] = second();
        if (!started[1]) {
            // Its final never comes: the host counts one of its own.
            m_lockstep.Abandon(1);
            // This goes through the bench's own import, so the probes do not count it, and it
            // supplies the second final that the wait below expects.
            PostMessageA(m_host.hwnd(), WM_DOWNLOAD_STATUS, 0, STATUS_FAILED);
        }
    };
    m_lockstep.Starting(0);
    started[0] = first();
    const bool ended = started[0] && m_host.WaitForFinals(memory, 2, startSecond);
    // Detached before the figures are read, so later posts and commands no longer reach the
    // lockstep.
    m_probes.SetLockstep(nullptr);
    memory.Finish();
    RunFigures runs[2];
    for (int side = 0; side < 2; ++side) {
        const LockstepSide figures = m_lockstep.side(side);
        RunFigures& run = runs[side];
        run.ok = ended && started[side] && figures.final == STATUS_SUCCEEDED;
        run.seconds = figures.seconds;
        run.workerCpu = figures.workerCpu;
        run.hostCpu = figures.hostCpu;
        run.serverCpu = figures.serverCpu;
        // Both sides live in one process at the same time, so each gets the memory range of the
        // pair.
        run.memory = memory;
        run.counts.posts = figures.posts;
        run.counts.commands = figures.commands;
        run.counts.moved = figures.moved;
        for (int tenth = 0; tenth <= 10; ++tenth)
            run.tenthAt[tenth] = figures.tenthAt[tenth];
    }
    // Allocations are not told apart by thread: all are the DLL's, which the fair ceiling
    // never calls to allocate, so both sides show the pair's.
    const ProbeCounts pair = m_probes.counts() - counts0;
    runs[0].counts.allocations = runs[1].counts.allocations = pair.allocations;
    return {runs[0], runs[1]};
}

void Rig::FlushDeviceAreas() const
{
    FlushToDisk(m_areas.path(0));
    FlushToDisk(m_areas.path(1));
}

// The counters run on for the whole process, so a run's share is end minus start: posts going from
// 120 to 220 make 100.
ProbeCounts operator-(const ProbeCounts& a, const ProbeCounts& b)
{
    ProbeCounts d;
    d.posts = a.posts - b.posts;
    d.commands = a.commands - b.commands;
    d.moved = a.moved - b.moved;
    d.allocations = a.allocations - b.allocations;
    return d;
}
