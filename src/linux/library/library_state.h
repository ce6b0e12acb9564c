// The library's one state: the world it works in, the port slots, both jobs, the last
// report, the host options and the serial count. Made on first use; at unloading a job
// that still runs is stopped and waited for.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>

#include "linux/library/device_job.h"
#include "linux/library/disk_job.h"
#include "linux/library/host_seam.h"
#include "linux/steady_clock.h"

namespace linuxside {

class LibraryState {
public:
    static LibraryState& Get();

    // Puts `world` in place; false while a job of either kind runs.
    bool Use(const HostWorld& world);

    DeviceJob& device() { return *m_device; }
    DiskJob& disk() { return *m_disk; }
    PortSlots& slots() { return m_slots; }
    const ReportStore& reports() const { return m_reports; }
    std::atomic<unsigned> hostOptions{0};
    std::atomic<uint32_t> serials{0};  // the last serial given, both kinds

private:
    LibraryState();
    void Build(const HostWorld& world);

    std::mutex m_lock;  // guards a change of world
    SteadyClock m_steadyClock;
    SystemDiskView m_systemView;
    PortSlots m_slots;
    ReportStore m_reports;
    std::unique_ptr<SgTransport> m_sg;  // the SG_IO transport, when no other is given
    std::unique_ptr<DeviceJob> m_device;
    std::unique_ptr<DiskJob> m_disk;
};

}  // namespace linuxside
