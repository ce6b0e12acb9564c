#include "device/volume_transport.h"

#include <ntddscsi.h>
#include <winioctl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/block_exchange.h"
#include "core/block_path.h"
#include "device/volume_io.h"
#include "framework/handle.h"

namespace {

constexpr DWORD DESCRIPTOR_LENGTH = 551;
constexpr DWORD DESCRIPTOR_SIZE_OFFSET = 4;
constexpr DWORD DESCRIPTOR_BUS_TYPE_OFFSET = 28;
constexpr DWORD BUS_TYPE_USB = 7;
constexpr UCHAR TARGET_ID = 1;
constexpr UCHAR SENSE_LENGTH = core::SENSE_BYTES;
constexpr UCHAR SCSI_STATUS_GOOD = 0x00;

// The buffered request: header, sense area and data area in one block that is both
// input and output of the request.
struct BufferedRecord {
    SCSI_PASS_THROUGH header;
    ULONG reserved;
    UCHAR sense[SENSE_LENGTH];
    UCHAR data[core::BUFFERED_DATA_MAX];
};

// The direct request: the data stays in the caller's buffer.
struct DirectRecord {
    SCSI_PASS_THROUGH_DIRECT header;
    ULONG reserved;
    UCHAR sense[SENSE_LENGTH];
};

// The records cross into the storage stack: their 32-bit layout is fixed.
static_assert(sizeof(SCSI_PASS_THROUGH) == 44);
static_assert(offsetof(SCSI_PASS_THROUGH, Length) == 0);
static_assert(offsetof(SCSI_PASS_THROUGH, ScsiStatus) == 2);
static_assert(offsetof(SCSI_PASS_THROUGH, PathId) == 3);
static_assert(offsetof(SCSI_PASS_THROUGH, TargetId) == 4);
static_assert(offsetof(SCSI_PASS_THROUGH, Lun) == 5);
static_assert(offsetof(SCSI_PASS_THROUGH, CdbLength) == 6);
static_assert(offsetof(SCSI_PASS_THROUGH, SenseInfoLength) == 7);
static_assert(offsetof(SCSI_PASS_THROUGH, DataIn) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH, TimeOutValue) == 16);
static_assert(offsetof(SCSI_PASS_THROUGH, DataBufferOffset) == 20);
static_assert(offsetof(SCSI_PASS_THROUGH, SenseInfoOffset) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH, Cdb) == 28);
static_assert(offsetof(BufferedRecord, sense) == 48);
static_assert(offsetof(BufferedRecord, data) == 80);
static_assert(sizeof(BufferedRecord) == 592);
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 44);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue) == 16);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 20);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == 28);
static_assert(offsetof(DirectRecord, sense) == 48);
static_assert(sizeof(DirectRecord) == 80);
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, Size) == DESCRIPTOR_SIZE_OFFSET);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == DESCRIPTOR_BUS_TYPE_OFFSET);
static_assert(SCSI_IOCTL_DATA_IN == 1 && SCSI_IOCTL_DATA_OUT == 0);

template <typename Header> TOLVA_BLOCK_PATH void FillHeader(Header& header, const core::Command& command)
{
    header.Length = sizeof(Header);
    header.TargetId = TARGET_ID;
    header.CdbLength = core::CDB_LENGTH;
    header.SenseInfoLength = SENSE_LENGTH;
    header.DataIn = command.direction == core::DataDirection::In ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_OUT;
    header.DataTransferLength = command.length;
    header.TimeOutValue = core::COMMAND_TIMEOUT_SECONDS;
    header.SenseInfoOffset = offsetof(BufferedRecord, sense);
    std::memcpy(header.Cdb, command.cdb, core::CDB_LENGTH);
}

// What the storage stack reported in a record's header, and the sense data of a status
// other than GOOD.
template <typename Header>
TOLVA_BLOCK_PATH core::Reply ReplyOf(const Header& header, const UCHAR (&sense)[SENSE_LENGTH])
{
    core::Reply reply;
    reply.delivered = true;
    reply.scsiStatus = header.ScsiStatus;
    reply.moved = header.DataTransferLength;
    if (reply.scsiStatus != SCSI_STATUS_GOOD) {
        reply.senseLength = header.SenseInfoLength > SENSE_LENGTH ? SENSE_LENGTH : header.SenseInfoLength;
        std::memcpy(reply.sense, sense, reply.senseLength);
    }
    return reply;
}

core::Reply RequestFailed()
{
    core::Reply reply;
    reply.error = volume_io::LastError();
    return reply;
}

TOLVA_BLOCK_PATH core::Reply SendBuffered(HANDLE volume, const core::Command& command)
{
    if (command.length > core::BUFFERED_DATA_MAX)
        return {};
    // Only what the request carries is cleared, the header, the sense area and the
    // command's data: clearing the whole data area for an 8-byte answer, as every block's
    // address command has, was a measurable share of the block's own work.
    BufferedRecord record;
    const DWORD withData = offsetof(BufferedRecord, data) + command.length;
    std::memset(&record, 0, withData);
    FillHeader(record.header, command);
    record.header.DataBufferOffset = offsetof(BufferedRecord, data);
    DWORD inLength = sizeof(SCSI_PASS_THROUGH);
    if (command.direction == core::DataDirection::Out) {
        std::memcpy(record.data, command.data, command.length);
        inLength = withData;  // the data travel in the request's input
    }
    if (!volume_io::PassThrough(volume, &record, inLength, withData))
        return RequestFailed();
    const core::Reply reply = ReplyOf(record.header, record.sense);
    const bool answered = reply.scsiStatus == SCSI_STATUS_GOOD && reply.moved <= command.length;
    if (command.direction == core::DataDirection::In && answered)
        std::memcpy(command.data, record.data, reply.moved);
    return reply;
}

TOLVA_BLOCK_PATH core::Reply SendDirect(HANDLE volume, const core::Command& command)
{
    DirectRecord record = {};
    FillHeader(record.header, command);
    record.header.DataBuffer = command.data;
    if (!volume_io::PassThroughDirect(volume, &record, sizeof(record)))
        return RequestFailed();
    return ReplyOf(record.header, record.sense);
}

DWORD ReadDword(const BYTE* p)
{
    DWORD value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

}  // namespace

core::Transport::Volume C_VolumeTransport::OpenVolume(int drive)
{
    char path[8];
    std::snprintf(path, sizeof(path), "\\\\?\\%c:", 'A' + drive);
    CHandle volume = volume_io::OpenVolume(path);
    return volume ? volume.Release() : nullptr;
}

bool C_VolumeTransport::OnUsbBus(Volume volume)
{
    // The query answers with the descriptor's full size in this field; set it for every
    // volume so that no query is ever told the buffer is larger than it is.
    alignas(8) BYTE descriptor[DESCRIPTOR_LENGTH] = {};
    const DWORD size = DESCRIPTOR_LENGTH;
    std::memcpy(descriptor + DESCRIPTOR_SIZE_OFFSET, &size, sizeof(size));
    return QueryStorageDescriptor(volume, descriptor) &&
           ReadDword(descriptor + DESCRIPTOR_BUS_TYPE_OFFSET) == BUS_TYPE_USB;
}

void C_VolumeTransport::CloseVolume(Volume volume) { CHandle{static_cast<HANDLE>(volume)}.Reset(); }

TOLVA_BLOCK_PATH core::Reply C_VolumeTransport::Send(Volume volume, const core::Command& command)
{
    return command.direct ? SendDirect(volume, command) : SendBuffered(volume, command);
}

TOLVA_BLOCK_PATH core::BlockReply C_VolumeTransport::SendBlock(Volume volume, const core::BlockCommands& block,
                                                               core::Clock& clock)
{
    // The class is final: Send is called, and compiled in, without the virtual call.
    return core::SendBlockWith(
        block, [this, volume](const core::Command& command) { return Send(volume, command); },
        [&clock] { return clock.Ticks(); });
}

BOOL QueryStorageDescriptor(HANDLE device, void* descriptor)
{
    if (!CHandle::IsValid(device) || !descriptor)
        return FALSE;
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    const DWORD length = ReadDword(static_cast<const BYTE*>(descriptor) + DESCRIPTOR_SIZE_OFFSET);
    return volume_io::QueryProperty(device, &query, sizeof(query), descriptor, length);
}
