/*
 * Finds how many 512-byte sectors a disk has by asking its handle in two ways. DeviceSectors tries
 * the length query first and sends the SCSI command only when that fails. Both ways write the
 * result only on success and cap it through Clamp.
 */
#include "device_size.h"

#include <ntddscsi.h>
#include <winioctl.h>

#include <cstddef>

namespace {

constexpr DWORD SECTOR_SIZE = 512;
constexpr UCHAR READ_CAPACITY_10 = 0x25;
constexpr ULONG CAPACITY_BYTES = 8;
constexpr ULONG TIMEOUT_SECONDS = 10;

DWORD Clamp(unsigned long long sectors)
{
    return sectors > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<DWORD>(sectors);
}

bool LengthInfo(HANDLE device, DWORD* sectors)
{
    GET_LENGTH_INFORMATION length = {};
    DWORD returned = 0;
    if (!DeviceIoControl(device, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof(length), &returned,
                         nullptr) ||
        returned < sizeof(length) || length.Length.QuadPart <= 0)
        return false;
    *sectors = Clamp(static_cast<unsigned long long>(length.Length.QuadPart) / SECTOR_SIZE);
    return true;
}

bool ReadCapacity(HANDLE device, DWORD* sectors)
{
    // The pass-through request finds the sense and data areas by offsets from the header's start,
    // so all three lie in one block.
    struct {
        SCSI_PASS_THROUGH header;
        UCHAR sense[32];
        UCHAR data[CAPACITY_BYTES];
    } request = {};
    request.header.Length = sizeof(request.header);
    request.header.CdbLength = 10;
    request.header.SenseInfoLength = sizeof(request.sense);
    request.header.DataIn = SCSI_IOCTL_DATA_IN;
    request.header.DataTransferLength = CAPACITY_BYTES;
    request.header.TimeOutValue = TIMEOUT_SECONDS;
    request.header.SenseInfoOffset = offsetof(decltype(request), sense);
    request.header.DataBufferOffset = offsetof(decltype(request), data);
    request.header.Cdb[0] = READ_CAPACITY_10;
    DWORD returned = 0;
    // In and out in one buffer, as the storage stack reads the record back from the output.
    if (!DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH, &request, sizeof(request), &request, sizeof(request),
                         &returned, nullptr) ||
        request.header.ScsiStatus != 0 || request.header.DataTransferLength < CAPACITY_BYTES)
        return false;
    const UCHAR* d = request.data;
    // The answer is big-endian: the last block's address, then the block size. With last 999 and
    // 4096-byte blocks, (999 + 1) * 8 gives 8000 sectors. The sum is done in 64 bits, so a last
    // address of 0xFFFFFFFF does not wrap to 0.
    const unsigned long long last = (static_cast<unsigned long long>(d[0]) << 24) | (d[1] << 16) | (d[2] << 8) | d[3];
    const unsigned long long blockBytes = (static_cast<unsigned long long>(d[4]) << 24) | (d[5] << 16) | (d[6] << 8) | d[7];
    // Block sizes such as 520 do not convert to whole 512-byte sectors.
    if (blockBytes == 0 || blockBytes % SECTOR_SIZE != 0)
        return false;
    *sectors = Clamp((last + 1) * (blockBytes / SECTOR_SIZE));
    return true;
}

}  // namespace

bool DeviceSectors(HANDLE device, DWORD* sectors)
{
    return LengthInfo(device, sectors) || ReadCapacity(device, sectors);
}
