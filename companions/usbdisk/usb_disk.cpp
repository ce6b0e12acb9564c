/*
 * Simulates a disk on top of one image file and injects the configured failures. A disk entry
 * point takes the lock, decides its result from m_faults and m_image, and logs that result through
 * Record as it returns it. The private helpers take no lock themselves and rely on the caller
 * holding it. An Init must have opened an image before transfers can succeed, as OnDisk refuses
 * them while none is open.
 */
#include "usb_disk.h"

#include <cstring>

namespace {

class Lock {
public:
    explicit Lock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~Lock() { LeaveCriticalSection(&m_cs); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};

}  // namespace

UsbDisk& UsbDisk::Instance()
{
    static UsbDisk disk;
    return disk;
}

UsbDisk::UsbDisk() { InitializeCriticalSection(&m_lock); }

UsbDisk::~UsbDisk() { DeleteCriticalSection(&m_lock); }

int UsbDisk::Init(const char* diskName)
{
    Lock lock(m_lock);
    // A counted failure returns before m_image is touched, so an image opened earlier stays open.
    // With initFailures at 2, the third Init is the first to reach Opened.
    if (m_initFailuresLeft > 0) {
        --m_initFailuresLeft;
        return Record(USBDISK_INIT, 0, 0, m_faults.failResult, diskName);
    }
    return Opened(diskName);
}

int UsbDisk::Opened(const char* diskName)
{
    bool open = m_image.Open(diskName);
    return Record(USBDISK_INIT, 0, 0, open ? m_faults.initOkResult : m_faults.failResult, diskName);
}

int UsbDisk::Final()
{
    Lock lock(m_lock);
    m_image.Close();
    return Record(USBDISK_FINAL, 0, 0, 0);
}

int UsbDisk::ReadLba(DWORD lba, DWORD count, void* buffer)
{
    Lock lock(m_lock);
    // The tests run left to right, so a read refused by the first three touches neither the image
    // nor the buffer.
    bool ok = buffer && OnDisk(lba, count) && !Covers(lba, count, m_faults.failReadSector) &&
              m_image.Read(lba, count, buffer);
    // Only the caller's copy changes, in the first byte of the sector: with lba 100 and sector 107
    // that is the byte at 7 * 512 = 3584.
    if (ok && Covers(lba, count, m_faults.corruptReadSector))
        static_cast<BYTE*>(buffer)[(m_faults.corruptReadSector - lba) * DiskImage::SECTOR_SIZE] ^= 0xFF;
    return Record(USBDISK_READ, lba, count, ok ? m_faults.readOkResult : m_faults.failResult);
}

int UsbDisk::WriteLba(DWORD lba, DWORD count, const void* buffer)
{
    Lock lock(m_lock);
    bool ok = buffer && OnDisk(lba, count) && !Covers(lba, count, m_faults.failWriteSector) &&
              m_image.Write(lba, count, buffer);
    return Record(USBDISK_WRITE, lba, count, ok ? m_faults.writeOkResult : m_faults.failResult);
}

int UsbDisk::GetStorInfo(void* record)
{
    Lock lock(m_lock);
    if (!record || !m_image.IsOpen() || m_faults.failStorInfo)
        return Record(USBDISK_STOR_INFO, 0, 0, m_faults.failResult);
    // Built aside and copied whole, so the caller's record needs no particular alignment and its
    // reserved words come out as zero.
    StorageInfo info = {};
    info.sectorSize = DiskImage::SECTOR_SIZE;
    info.sectors = ReportedSectors();
    std::memcpy(record, &info, sizeof(info));
    return Record(USBDISK_STOR_INFO, 0, 0, m_faults.storInfoOkResult);
}

int UsbDisk::Flush()
{
    Lock lock(m_lock);
    return Record(USBDISK_FLUSH, 0, 0, m_image.Flush() ? 0 : m_faults.failResult);
}

void UsbDisk::Reset()
{
    Lock lock(m_lock);
    m_image.Close();
    m_faults = UsbDiskFaults{};
    m_initFailuresLeft = 0;
    m_calls.Clear();
    m_calls.SetRecording(true);
}

void UsbDisk::SetFaults(const UsbDiskFaults& faults)
{
    Lock lock(m_lock);
    m_faults = faults;
    // Counted down apart from m_faults, so each SetFaults arms the failures afresh.
    m_initFailuresLeft = faults.initFailures;
}

void UsbDisk::RecordCalls(bool record)
{
    Lock lock(m_lock);
    m_calls.SetRecording(record);
}

DWORD UsbDisk::CallCount()
{
    Lock lock(m_lock);
    return m_calls.Count();
}

bool UsbDisk::GetCall(DWORD index, UsbDiskCall* call)
{
    Lock lock(m_lock);
    return m_calls.Get(index, call);
}

bool UsbDisk::OnDisk(DWORD lba, DWORD count) const
{
    // The sum is taken in 64 bits: in 32 bits, lba 0xFFFFFFFF with count 1 would wrap to 0 and
    // pass.
    return m_image.IsOpen() && static_cast<unsigned long long>(lba) + count <= ReportedSectors();
}

bool UsbDisk::Covers(DWORD lba, DWORD count, DWORD sector)
{
    // Subtracting avoids an overflow of lba + count. For lba 100 and count 8, sector 107 gives 7 <
    // 8 and is covered; sector 108 gives 8 and is not.
    return sector != USBDISK_NO_SECTOR && sector >= lba && sector - lba < count;
}

DWORD UsbDisk::ReportedSectors() const { return m_faults.overrideSectors ? m_faults.sectors : m_image.Sectors(); }

int UsbDisk::Record(int entry, DWORD lba, DWORD count, int result, const char* diskName)
{
    m_calls.Add(entry, lba, count, result, diskName);
    return result;
}
