#include "device/usb_cmd.h"

#include <ntddscsi.h>
#include <winioctl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "device/volume_io.h"

namespace {

constexpr DWORD DESCRIPTOR_LENGTH = 551;
constexpr DWORD DESCRIPTOR_SIZE_OFFSET = 4;
constexpr DWORD DESCRIPTOR_BUS_TYPE_OFFSET = 28;
constexpr DWORD BUS_TYPE_USB = 7;
constexpr DWORD BUFFERED_DATA_MAX = 512;
constexpr UCHAR TARGET_ID = 1;
constexpr UCHAR SENSE_LENGTH = 32;
constexpr ULONG TIMEOUT_SECONDS = 100;
// The tick count moves in steps of 10 to 16 ms; a request is counted as having run out
// its time-out from this much before it.
constexpr DWORD TIMEOUT_MARGIN_MS = 100;
constexpr DWORD RECONNECT_WAIT_MS = 100;
constexpr UCHAR SCSI_STATUS_GOOD = 0x00;
// Sense data: the response code in byte 0 tells the format. Fixed format (70h, 71h)
// holds the key in byte 2 and the codes in bytes 12 and 13; descriptor format (72h,
// 73h) holds them in bytes 1 to 3.
constexpr UCHAR SENSE_RESPONSE_MASK = 0x7F;
constexpr UCHAR SENSE_FIXED_CURRENT = 0x70;
constexpr UCHAR SENSE_FIXED_DEFERRED = 0x71;
constexpr UCHAR SENSE_DESCRIPTOR_CURRENT = 0x72;
constexpr UCHAR SENSE_DESCRIPTOR_DEFERRED = 0x73;
constexpr UCHAR SENSE_KEY_MASK = 0x0F;

// The buffered request: header, sense area and data area in one block that is both
// input and output of the request.
struct BufferedRecord {
    SCSI_PASS_THROUGH header;
    ULONG reserved;
    UCHAR sense[SENSE_LENGTH];
    UCHAR data[BUFFERED_DATA_MAX];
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

template <typename Header> void FillHeader(Header& header, const BYTE* cdb, int direction, DWORD length)
{
    header.Length = sizeof(Header);
    header.TargetId = TARGET_ID;
    header.CdbLength = CDB_LENGTH;
    header.SenseInfoLength = SENSE_LENGTH;
    header.DataIn = static_cast<UCHAR>(direction);
    header.DataTransferLength = length;
    header.TimeOutValue = TIMEOUT_SECONDS;
    header.SenseInfoOffset = offsetof(BufferedRecord, sense);
    std::memcpy(header.Cdb, cdb, CDB_LENGTH);
}

// The failure of a request that the storage stack did not carry out, with its error code.
C_USBFailure RequestFailure(DWORD error)
{
    C_USBFailure failure;
    failure.fault = DeviceFault::Request;
    failure.error = error;
    return failure;
}

// A request that ran out its time-out failed, whatever its record says. Windows' port
// driver fails it (ERROR_SEM_TIMEOUT); Wine's pass-through drops the kernel's host status
// and returns it as GOOD with every byte counted, though the device never answered and
// was reset. Only the clock tells.
bool RanOutOfTime(DWORD startedTicks)
{
    return volume_io::Ticks() - startedTicks >= TIMEOUT_SECONDS * 1000 - TIMEOUT_MARGIN_MS;
}

// A sense byte at `index`, 0 when the device returned fewer.
UCHAR SenseByte(const UCHAR* sense, UCHAR length, UCHAR index) { return index < length ? sense[index] : 0; }

// The failure of a command the device answered with `status`, and the sense data it
// returned (`length` bytes, as the storage stack reports them).
C_USBFailure StatusFailure(UCHAR status, const UCHAR* sense, UCHAR length)
{
    C_USBFailure failure;
    failure.fault = DeviceFault::Status;
    failure.scsiStatus = status;
    if (length > SENSE_LENGTH)
        length = SENSE_LENGTH;
    const UCHAR format = SenseByte(sense, length, 0) & SENSE_RESPONSE_MASK;
    if (format == SENSE_FIXED_CURRENT || format == SENSE_FIXED_DEFERRED) {
        failure.hasSense = true;
        failure.senseKey = SenseByte(sense, length, 2) & SENSE_KEY_MASK;
        failure.asc = SenseByte(sense, length, 12);
        failure.ascq = SenseByte(sense, length, 13);
    } else if (format == SENSE_DESCRIPTOR_CURRENT || format == SENSE_DESCRIPTOR_DEFERRED) {
        failure.hasSense = true;
        failure.senseKey = SenseByte(sense, length, 1) & SENSE_KEY_MASK;
        failure.asc = SenseByte(sense, length, 2);
        failure.ascq = SenseByte(sense, length, 3);
    }
    return failure;
}

// A request that ran out its time-out (ERROR_SEM_TIMEOUT), with what the device answered
// in the end, if anything: a device that fails every resend of a command answers CHECK
// CONDITION with its sense once the stack gives up.
C_USBFailure TimeOutFailure(UCHAR status, const UCHAR* sense, UCHAR length)
{
    C_USBFailure failure = status == SCSI_STATUS_GOOD ? C_USBFailure{} : StatusFailure(status, sense, length);
    failure.fault = DeviceFault::Request;
    failure.error = ERROR_SEM_TIMEOUT;
    return failure;
}

DWORD ReadDword(const BYTE* p)
{
    DWORD value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

}  // namespace

// The volume's owner closes it; a channel that goes away sends nothing.
C_USBCmd::~C_USBCmd() = default;

CHandle C_USBCmd::OpenDrive(int drive)
{
    char path[8];
    std::snprintf(path, sizeof(path), "\\\\?\\%c:", 'A' + drive);
    return volume_io::OpenVolume(path);
}

int C_USBCmd::FindDevice()
{
    alignas(8) BYTE descriptor[DESCRIPTOR_LENGTH];
    for (int drive = FIRST_DRIVE; drive <= LAST_DRIVE; ++drive) {
        if (m_nSearchDrive != ANY_DRIVE && drive != m_nSearchDrive)
            continue;
        CHandle volume = OpenDrive(drive);
        if (!volume)
            continue;
        if (IsTolvaVolume(volume.Get(), descriptor)) {
            Hold(std::move(volume), drive);
            return drive;
        }
    }
    return -1;
}

DWORD C_USBCmd::ProbeDrives(DWORD among)
{
    alignas(8) BYTE descriptor[DESCRIPTOR_LENGTH];
    DWORD found = 0;
    for (int drive = FIRST_DRIVE; drive <= LAST_DRIVE; ++drive) {
        if (!(among & (1u << drive)))
            continue;
        // A second handle on the held device, and a release sent through it, would end
        // the link that the next job of modes 2 and 3 relies on, and any command would
        // change what that job finds: the held device's own handle is only asked for its
        // bus type, which the storage stack answers without the device. A handle that no
        // longer answers lost its device; whatever is at the letter now is probed anew.
        if (HoldsDevice() && drive == m_nDrive && IsUsbVolume(m_hDevice.Get(), descriptor)) {
            found |= 1u << drive;
            continue;
        }
        CHandle volume = OpenDrive(drive);
        if (!volume || !IsTolvaVolume(volume.Get(), descriptor))
            continue;
        found |= 1u << drive;
        Release(volume.Get());
    }
    return found;
}

bool C_USBCmd::IsUsbVolume(HANDLE volume, BYTE* descriptor)
{
    // The query answers with the descriptor's full size in this field; set it again for
    // every volume so that no query is ever told the buffer is larger than it is.
    std::memset(descriptor, 0, DESCRIPTOR_LENGTH);
    const DWORD size = DESCRIPTOR_LENGTH;
    std::memcpy(descriptor + DESCRIPTOR_SIZE_OFFSET, &size, sizeof(size));
    return QueryDeviceDescriptor(volume, descriptor) &&
           ReadDword(descriptor + DESCRIPTOR_BUS_TYPE_OFFSET) == BUS_TYPE_USB;
}

// A USB volume whose device accepts the probe command.
bool C_USBCmd::IsTolvaVolume(HANDLE volume, BYTE* descriptor)
{
    if (!IsUsbVolume(volume, descriptor))
        return false;
    BYTE answer[ANSWER_LENGTH];
    DWORD moved = 0;
    // A volume that refuses the probe is simply not the device.
    const C_USBFailure kept = m_lastFailure;
    const BOOL accepted = ShortCommand(volume, CMD_LINK, LINK_PROBE, answer, &moved);
    m_lastFailure = kept;
    return accepted;
}

// Holds a newly found device. The assignment closes a handle still held from an earlier
// job, without the release command (that device may be this one, now open twice), so
// that no handle is lost.
void C_USBCmd::Hold(CHandle volume, int drive)
{
    m_hDevice = std::move(volume);
    m_nDrive = drive;
}

int C_USBCmd::ReopenDevice()
{
    volume_io::Wait(RECONNECT_WAIT_MS);
    CloseDevice();
    FindDevice();
    return m_nDrive;
}

void C_USBCmd::CloseDevice()
{
    if (!HoldsDevice())
        return;
    Release(m_hDevice.Get());
    m_hDevice.Reset();
    m_nDrive = -1;
}

void C_USBCmd::Release(HANDLE device)
{
    BYTE answer[ANSWER_LENGTH];
    DWORD moved = 0;
    // Its outcome changes nothing, and it leaves the last failure as it was.
    const C_USBFailure kept = m_lastFailure;
    ShortCommand(device, CMD_LINK, LINK_RELEASE, answer, &moved);
    m_lastFailure = kept;
}

// The tests both exchanges make before anything is sent, in this order.
bool C_USBCmd::ExchangeAllowed(HANDLE device, const BYTE* cdb, int direction, const void* data)
{
    if (direction != SCSI_IOCTL_DATA_IN && direction != SCSI_IOCTL_DATA_OUT)
        return false;
    if (!data || !cdb)
        return false;
    return IsOpen(device);
}

BOOL C_USBCmd::SendCommand(HANDLE device, const BYTE* cdb, int direction, void* data, DWORD length, DWORD* moved)
{
    // The data area holds 512 bytes: more would be copied past the record, and the
    // device told it may answer into memory beyond it.
    if (!ExchangeAllowed(device, cdb, direction, data) || length > BUFFERED_DATA_MAX)
        return FALSE;
    // Only what the request carries is cleared, the header, the sense area and `length`
    // bytes of data: clearing the whole data area for an 8-byte answer, as every block's
    // address command has, was a measurable share of the block's own work.
    BufferedRecord record;
    const DWORD withData = offsetof(BufferedRecord, data) + length;
    std::memset(&record, 0, withData);
    FillHeader(record.header, cdb, direction, length);
    record.header.DataBufferOffset = offsetof(BufferedRecord, data);
    DWORD inLength = sizeof(SCSI_PASS_THROUGH);
    if (direction == SCSI_IOCTL_DATA_OUT) {
        std::memcpy(record.data, data, length);
        inLength = withData;  // the data travels in the request's input
    }
    const DWORD started = volume_io::Ticks();
    if (!volume_io::PassThrough(device, &record, inLength, withData))
        return Failed(cdb, RequestFailure(volume_io::LastError()));
    if (RanOutOfTime(started))
        return Failed(cdb, TimeOutFailure(record.header.ScsiStatus, record.sense, record.header.SenseInfoLength));
    if (record.header.ScsiStatus != SCSI_STATUS_GOOD)
        return Failed(cdb, StatusFailure(record.header.ScsiStatus, record.sense, record.header.SenseInfoLength));
    const DWORD got = record.header.DataTransferLength;
    if (direction == SCSI_IOCTL_DATA_IN) {
        if (got > length) {
            C_USBFailure failure;
            failure.fault = DeviceFault::Answer;
            failure.expected = length;
            failure.moved = got;
            return Failed(cdb, failure);
        }
        std::memcpy(data, record.data, got);
    }
    if (moved)
        *moved = got;
    return TRUE;
}

BOOL C_USBCmd::SendCommandDirect(HANDLE device, const BYTE* cdb, int direction, void* data, DWORD length,
                                 DWORD* moved)
{
    if (!ExchangeAllowed(device, cdb, direction, data))
        return FALSE;
    DirectRecord record = {};
    FillHeader(record.header, cdb, direction, length);
    record.header.DataBuffer = data;
    const DWORD started = volume_io::Ticks();
    if (!volume_io::PassThroughDirect(device, &record, sizeof(record)))
        return Failed(cdb, RequestFailure(volume_io::LastError()));
    if (RanOutOfTime(started))
        return Failed(cdb, TimeOutFailure(record.header.ScsiStatus, record.sense, record.header.SenseInfoLength));
    // A device that took a block's data and could not store it still reports the whole
    // count: only the status tells.
    if (record.header.ScsiStatus != SCSI_STATUS_GOOD)
        return Failed(cdb, StatusFailure(record.header.ScsiStatus, record.sense, record.header.SenseInfoLength));
    if (moved)
        *moved = record.header.DataTransferLength;
    return TRUE;
}

BOOL C_USBCmd::Failed(const BYTE* cdb, const C_USBFailure& failure)
{
    m_lastFailure = failure;
    m_lastFailure.command = cdb[1];
    return FALSE;
}

BOOL C_USBCmd::QueryDeviceDescriptor(HANDLE device, void* descriptor)
{
    if (!IsOpen(device) || !descriptor)
        return FALSE;
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    const DWORD length = ReadDword(static_cast<const BYTE*>(descriptor) + DESCRIPTOR_SIZE_OFFSET);
    return volume_io::QueryProperty(device, &query, sizeof(query), descriptor, length);
}
