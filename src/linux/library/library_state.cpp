#include "linux/library/library_state.h"

#include "linux/usb_port.h"

namespace linuxside {

LibraryState& LibraryState::Get()
{
    static LibraryState state;
    return state;
}

LibraryState::LibraryState() { Build(RealWorld()); }

void LibraryState::Build(const HostWorld& world)
{
    // The old jobs end before their transport: the device job's channel closes its
    // volumes through it. Their serials go on.
    const std::unique_ptr<SgTransport> oldSg = std::move(m_sg);  // outlives the old jobs
    const std::unique_ptr<DeviceJob> oldDevice = std::move(m_device);
    const std::unique_ptr<DiskJob> oldDisk = std::move(m_disk);
    core::Transport* transport = world.transport;
    if (!transport) {
        m_sg = std::make_unique<SgTransport>(world.roots, m_slots);
        transport = m_sg.get();
    }
    core::Clock& clock = world.clock ? *world.clock : m_steadyClock;
    const DiskView& view = world.disks ? *world.disks : m_systemView;
    m_device = std::make_unique<DeviceJob>(DeviceJobWorld{*transport, clock, world.roots, m_slots, m_sg.get(), m_reports});
    m_disk = std::make_unique<DiskJob>(DiskJobWorld{clock, view, m_reports});
    if (oldDevice)
        m_device->worker().ContinueFrom(oldDevice->worker());
    if (oldDisk)
        m_disk->worker().ContinueFrom(oldDisk->worker());
}

bool LibraryState::Use(const HostWorld& world)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // A job that runs, or a worker still returning from its end, keeps its world.
    if (!m_device->worker().WaitForEnd(0) || !m_disk->worker().WaitForEnd(0))
        return false;
    Build(world);
    return true;
}

bool UseHostWorld(const HostWorld& world) { return LibraryState::Get().Use(world); }

HostWorld RealWorld() { return HostWorld{}; }

int SlotOfPort(const std::string& port)
{
    if (!IsPortPath(port))
        return -1;
    return LibraryState::Get().slots().SlotOf(port, {port}).value_or(-1);
}

}  // namespace linuxside
