#include "rig.h"

#include "harness/temp_dir.h"

namespace {

bool PlaceBesideDll(const std::string& folder)
{
    CreateDirectoryA((folder + "UsbUbp").c_str(), nullptr);
    CreateDirectoryA((folder + "ImageWriter").c_str(), nullptr);
    return WriteFileBytes(folder + "UsbUbp\\boot.bin", PatternBytes(8192, 1)) &&
           WriteFileBytes(folder + "ImageWriter\\writer.bin", PatternBytes(8192, 2)) &&
           CopyFileA(BuiltUsbDiskPath().c_str(), (folder + "USBDisk.dll").c_str(), FALSE);
}

// The virtual device and the fake clock go first: the probes pass calls on to them.
HMODULE AttachOutsideWorld(HMODULE dll, VirtualDevice& device, FakeClock& clock)
{
    device.Attach(dll);
    clock.Attach(dll);
    return dll;
}

}  // namespace

Rig::Rig(DWORD serverPid)
    : m_diskCopied(PlaceBesideDll(m_dll.folder())),
      m_probes(AttachOutsideWorld(m_dll.module(), m_device, m_clock)),
      m_disk(m_dll.folder() + "USBDisk.dll"),
      m_server(serverPid)
{
    m_device.SetVolume('E', VolumeKind::Device);
    m_device.SetAwayRounds(1);
    m_device.SetRecording(false);
    if (m_disk.loaded()) {
        m_disk.Reset();
        m_disk.RecordCalls(false);
    }
}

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
    m_probes.Rearm();
    run.memory.Start();
    const double host0 = ThreadCpuSeconds(GetCurrentThread());
    const double server0 = m_server.seconds();
    LARGE_INTEGER t0, t1, frequency;
    QueryPerformanceCounter(&t0);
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

ProbeCounts operator-(const ProbeCounts& a, const ProbeCounts& b)
{
    ProbeCounts d;
    d.posts = a.posts - b.posts;
    d.commands = a.commands - b.commands;
    d.moved = a.moved - b.moved;
    d.allocations = a.allocations - b.allocations;
    return d;
}
