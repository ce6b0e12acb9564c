#include "linux/sg_transport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include "linux/sg_outcome.h"

namespace linuxside {

namespace {

constexpr uint32_t MILLISECONDS_PER_SECOND = 1000;
// What the request's own copy of a buffered command holds (core::BUFFERED_DATA_MAX).
using BufferedData = uint8_t[core::BUFFERED_DATA_MAX];

int DirectionOf(const core::Command& command)
{
    if (command.length == 0)
        return SG_DXFER_NONE;
    return command.direction == core::DataDirection::In ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
}

// One SG_IO request on `fd` with `data` as its data phase; the outcome as the driver
// left it in the header, and the ioctl's errno.
SgOutcome Issue(int fd, const core::Command& command, uint8_t* data, uint8_t (&sense)[core::SENSE_BYTES])
{
    sg_io_hdr_t request;
    std::memset(&request, 0, sizeof request);
    request.interface_id = 'S';
    request.cmd_len = core::CDB_LENGTH;
    request.cmdp = const_cast<unsigned char*>(command.cdb);
    request.dxfer_direction = DirectionOf(command);
    request.dxferp = data;
    request.dxfer_len = command.length;
    request.sbp = sense;
    request.mx_sb_len = sizeof sense;
    request.timeout = core::COMMAND_TIMEOUT_SECONDS * MILLISECONDS_PER_SECOND;
    SgOutcome outcome;
    // Not repeated on EINTR: the command may have reached the device.
    if (::ioctl(fd, SG_IO, &request) != 0)
        outcome.ioctlErrno = errno != 0 ? errno : EIO;
    outcome.status = request.status;
    outcome.hostStatus = request.host_status;
    outcome.driverStatus = request.driver_status;
    outcome.resid = request.resid;
    outcome.length = command.length;
    outcome.senseWritten = request.sb_len_wr;
    outcome.sense = sense;
    return outcome;
}

}  // namespace

SgTransport::~SgTransport() = default;

std::optional<UsbDisk> SgTransport::DiskOnSlot(int slot)
{
    const std::vector<UsbDisk> disks = FindUsbDisks(m_roots);
    std::vector<std::string> present;
    for (const UsbDisk& disk : disks)
        present.push_back(disk.port);
    std::optional<UsbDisk> found;
    for (const UsbDisk& disk : disks)
        if (m_slots.SlotOf(disk.port, present) == slot)
            found = disk;
    return found;
}

core::Transport::Volume SgTransport::OpenVolume(int slot)
{
    std::optional<UsbDisk> disk = DiskOnSlot(slot);
    if (!disk || disk->generic.empty())
        return nullptr;
    OwnedFd fd(::open(disk->generic.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    std::lock_guard<std::mutex> hold(m_lock);
    if (!fd) {
        m_openFailures.push_back({disk->generic, disk->port, errno});
        return nullptr;
    }
    auto node = std::make_unique<OpenNode>(OpenNode{std::move(*disk), std::move(fd)});
    Volume volume = node.get();
    m_open.emplace(volume, std::move(node));
    return volume;
}

SgTransport::OpenNode* SgTransport::NodeOf(Volume volume) const
{
    const auto found = m_open.find(volume);
    return found == m_open.end() ? nullptr : found->second.get();
}

bool SgTransport::OnUsbBus(Volume volume)
{
    std::string port;
    std::string generic;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const OpenNode* node = NodeOf(volume);
        if (!node)
            return false;
        port = node->disk.port;
        generic = node->disk.generic;
    }
    const std::vector<UsbDisk> disks = FindUsbDisks(m_roots);
    return std::any_of(disks.begin(), disks.end(),
                       [&](const UsbDisk& disk) { return disk.port == port && disk.generic == generic; });
}

void SgTransport::CloseVolume(Volume volume)
{
    std::unique_ptr<OpenNode> closing;
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_open.find(volume);
    if (found == m_open.end())
        return;
    closing = std::move(found->second);
    m_open.erase(found);
}

core::Reply SgTransport::Send(Volume volume, const core::Command& command)
{
    int fd = OwnedFd::NONE;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (const OpenNode* node = NodeOf(volume))
            fd = node->fd.Get();
    }
    core::Reply reply;
    if (fd == OwnedFd::NONE || !command.cdb || (!command.data && command.length != 0)) {
        reply.error = ERROR_IOCTL_BASE + EBADF;
        return reply;
    }
    if (command.direct) {
        uint8_t sense[core::SENSE_BYTES] = {};
        return MapSgOutcome(Issue(fd, command, command.data, sense));
    }
    // A buffered command moves through a copy of its own, as through a pass-through
    // record: the caller's buffer sees an answer only when it is whole and fits.
    if (command.length > core::BUFFERED_DATA_MAX) {
        reply.error = ERROR_IOCTL_BASE + EINVAL;
        return reply;
    }
    BufferedData copy = {};
    std::memcpy(copy, command.data, command.length);
    uint8_t sense[core::SENSE_BYTES] = {};
    reply = MapSgOutcome(Issue(fd, command, copy, sense));
    const bool whole = reply.delivered && reply.scsiStatus == 0 && reply.moved <= command.length;
    if (whole && command.direction == core::DataDirection::In)
        std::memcpy(command.data, copy, reply.moved);
    return reply;
}

std::vector<OpenFailure> SgTransport::TakeOpenFailures()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return std::exchange(m_openFailures, {});
}

}  // namespace linuxside
