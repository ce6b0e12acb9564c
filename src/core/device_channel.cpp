// The channel of VendorCommands: finding and holding the device, one exchange, and how
// a block that stopped failed.
#include <cstring>

#include "core/block_exchange.h"
#include "core/sense.h"
#include "core/vendor_codes.h"
#include "core/vendor_commands.h"

namespace core {

namespace {

constexpr uint32_t RECONNECT_WAIT_MS = 100;

DeviceResult Failed(const uint8_t* cdb, DeviceFailure failure)
{
    failure.command = cdb[1];
    return {false, 0, failure};
}

// The failure of a request that the transport did not carry out, with its error code.
DeviceFailure RequestFailure(uint32_t error)
{
    DeviceFailure failure;
    failure.fault = DeviceFault::Request;
    failure.error = error;
    return failure;
}

// The failure of a command the device answered with a status other than GOOD, and the
// sense data it returned, as far as the transport's sense area holds them.
DeviceFailure StatusFailure(const Reply& reply)
{
    DeviceFailure failure;
    failure.fault = DeviceFault::Status;
    failure.scsiStatus = reply.scsiStatus;
    const uint32_t length = reply.senseLength > SENSE_BYTES ? SENSE_BYTES : reply.senseLength;
    const SenseValues sense = NormalizeSense(reply.sense, length);
    failure.hasSense = sense.valid;
    failure.senseKey = sense.key;
    failure.asc = sense.asc;
    failure.ascq = sense.ascq;
    return failure;
}

// A request that ran out its time-out, with what the device answered in the end, if
// anything: a device that fails every resend of a command answers CHECK CONDITION with
// its sense once the stack gives up.
DeviceFailure TimeOutFailure(const Reply& reply)
{
    DeviceFailure failure = reply.scsiStatus == SCSI_STATUS_GOOD ? DeviceFailure{} : StatusFailure(reply);
    failure.fault = DeviceFault::Request;
    failure.error = REQUEST_TIMED_OUT;
    return failure;
}

}  // namespace

// The request's failure, judged in the channel's order: not carried out, out of its
// time, answered with a status other than GOOD; nothing for a request that passed these.
std::optional<DeviceResult> VendorCommands::RequestFailed(const uint8_t* cdb, const Reply& reply,
                                                          uint32_t startedTicks, uint32_t endedTicks)
{
    if (!reply.delivered)
        return Failed(cdb, RequestFailure(reply.error));
    if (RanOutOfTime(startedTicks, endedTicks))
        return Failed(cdb, TimeOutFailure(reply));
    if (reply.scsiStatus != SCSI_STATUS_GOOD)
        return Failed(cdb, StatusFailure(reply));
    return std::nullopt;
}

DeviceResult VendorCommands::Exchange(Transport::Volume volume, const uint8_t* cdb, DataDirection direction,
                                      uint8_t* data, uint32_t length, bool direct)
{
    // The request's own data area holds 512 bytes: more would be copied past it, and the
    // device told it may answer into memory beyond it.
    if (!data || !cdb || !volume || (!direct && length > BUFFERED_DATA_MAX))
        return {};
    const uint32_t started = m_clock.Ticks();
    const Reply reply = m_transport.Send(volume, {cdb, direction, data, length, direct});
    if (std::optional<DeviceResult> failed = RequestFailed(cdb, reply, started, m_clock.Ticks()))
        return *failed;
    if (!direct && direction == DataDirection::In && reply.moved > length)
        return CountFailure(cdb[1], DeviceFault::Answer, length, reply.moved);
    return {true, reply.moved, {}};
}

// Where a block stopped: the failure of its last command sent.
DeviceResult VendorCommands::BlockFailure(const BlockCommands& block, const BlockReply& reply)
{
    const bool atSetAddress = reply.sent <= 1;
    const uint8_t* cdb = atSetAddress ? block.setAddressCdb : block.unitCdb;
    if (std::optional<DeviceResult> failed = RequestFailed(cdb, reply.last, reply.started, reply.ended))
        return *failed;
    if (atSetAddress)
        return CountFailure(cdb[1], DeviceFault::Answer, block.answerLength, reply.last.moved);
    const uint32_t done = (reply.sent - 2) * block.unitLength;
    return CountFailure(cdb[1], DeviceFault::Short, UnitShare(block, done), reply.last.moved);
}

int VendorCommands::FindDevice()
{
    for (int drive = FIRST_DRIVE; drive <= LAST_DRIVE; ++drive) {
        if (m_nSearchDrive != ANY_DRIVE && drive != m_nSearchDrive)
            continue;
        OwnedVolume volume(m_transport, m_transport.OpenVolume(drive));
        if (!volume)
            continue;
        if (IsTolvaVolume(volume.Get())) {
            // Closes a volume still held from an earlier job, without the release command
            // (that device may be this one, now open twice), so that none is lost.
            m_hDevice = std::move(volume);
            m_nDrive = drive;
            return drive;
        }
    }
    return -1;
}

uint32_t VendorCommands::ProbeDrives(uint32_t among)
{
    uint32_t found = 0;
    for (int drive = FIRST_DRIVE; drive <= LAST_DRIVE; ++drive) {
        if (!(among & (1u << drive)))
            continue;
        // A second volume on the held device, and a release sent through it, would end
        // the link that the next job of modes 2 and 3 relies on, and any command would
        // change what that job finds: the held device's own volume is only asked for its
        // bus, which the storage stack answers without the device. A volume that no
        // longer answers lost its device; whatever is at the letter now is probed anew.
        if (HoldsDevice() && drive == m_nDrive && m_transport.OnUsbBus(m_hDevice.Get())) {
            found |= 1u << drive;
            continue;
        }
        OwnedVolume volume(m_transport, m_transport.OpenVolume(drive));
        if (!volume || !IsTolvaVolume(volume.Get()))
            continue;
        found |= 1u << drive;
        Release(volume.Get());
    }
    return found;
}

// A volume that refuses the probe is simply not the device.
bool VendorCommands::IsTolvaVolume(Transport::Volume volume)
{
    if (!m_transport.OnUsbBus(volume))
        return false;
    Answer answer;
    return ShortCommand(volume, vendor::CMD_LINK, vendor::LINK_PROBE, answer).ok;
}

int VendorCommands::ReopenDevice()
{
    m_clock.Wait(RECONNECT_WAIT_MS);
    CloseDevice();
    FindDevice();
    return m_nDrive;
}

void VendorCommands::CloseDevice()
{
    if (!HoldsDevice())
        return;
    Release(m_hDevice.Get());
    m_hDevice.Reset();
    m_nDrive = -1;
}

void VendorCommands::AdoptVolume(Transport::Volume volume)
{
    m_hDevice.Release();
    m_hDevice = OwnedVolume(m_transport, volume);
}

void VendorCommands::Release(Transport::Volume volume)
{
    Answer answer;
    ShortCommand(volume, vendor::CMD_LINK, vendor::LINK_RELEASE, answer);
}

DeviceResult VendorCommands::ShortCommand(Transport::Volume volume, uint8_t command, uint32_t parameter,
                                          Answer& answer)
{
    uint8_t cdb[CDB_LENGTH];
    vendor::BuildCdb(cdb, command, parameter);
    // Bytes the device does not send read as zero, never as an earlier answer's.
    std::memset(answer, 0, sizeof(answer));
    return Exchange(volume, cdb, DataDirection::In, answer, sizeof(answer), false);
}

DeviceResult VendorCommands::ShortCommand(uint8_t command, uint32_t parameter)
{
    Answer answer;
    return ShortCommand(m_hDevice.Get(), command, parameter, answer);
}

}  // namespace core
