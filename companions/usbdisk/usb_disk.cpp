/*
 * Serves sector reads and writes on one open disk or image file and keeps the disk's volumes
 * locked until Final, the next Init or Reset. Each public method except Instance holds m_lock for
 * its whole run, and the private helpers rely on that. The six disk entry points end in Record, so
 * failed calls reach the call log as well as good ones. Configured faults are tested beside the
 * real conditions and come back as the same failResult.
 */
#include "usb_disk.h"

#include <cstring>

#include "disk_target.h"

UsbDisk& UsbDisk::Instance()
{
    static UsbDisk disk;
    return disk;
}

int UsbDisk::Init(const char* diskName)
{
    CLock lock(m_lock);
    // The earlier disk goes first, since its own locks would keep its volumes from being opened
    // again. It stays closed even if this Init then fails.
    CloseDisk();
    // With initFailures at 2, the first two Inits fail here and the third reaches the disk. The
    // error is 0 because no system call failed.
    if (m_initFailuresLeft > 0) {
        --m_initFailuresLeft;
        return Refused(0, "the disk does not open (a configured fault)", diskName);
    }
    return Opened(diskName);
}

// The disk is judged anew at every Init: the name may reach another disk by now.
int UsbDisk::Opened(const char* diskName)
{
    const DiskTarget target = JudgeTarget(diskName);
    if (target.refused)
        return Refused(target.error, target.text, diskName);
    DWORD error = 0;
    std::string text;
    // A disk's volumes are locked through handles of their own; a letter whose volume
    // is the device itself is locked through the handle that writes it, since a locked
    // volume opens for no other handle.
    const bool wholeDisk = target.device && target.numbered;
    // Locking comes before the disk is opened for data, so a file in use stops the Init early.
    // Each volume may be retried for about three seconds with m_lock held, and other callers wait
    // that long. A disk without letters takes no locks and goes on.
    if (wholeDisk && !m_locks.Take(target.letters, true, &error, &text))
        return Refused(error, target.Describe() + ": " + text, diskName);
    if (!m_image.Open(target.openPath.c_str(), target.device)) {
        // Read before Release, whose system calls could replace the code.
        error = GetLastError();
        m_locks.Release();
        return Refused(error, target.openPath + " cannot be opened (error " + std::to_string(error) + ")", diskName);
    }
    if (target.device && !wholeDisk) {
        if (!VolumeLocks::LockHandle(m_image.handle(), true, &error)) {
            // Closing the image is enough here: m_locks took nothing on this path.
            m_image.Close();
            return Refused(error, target.Describe() + ": " + target.letters +
                                      ": cannot be locked and dismounted: a program has a file open on it; close it "
                                      "(error " + std::to_string(error) + ")",
                           diskName);
        }
        // Unlocked needs this to know that the image's own handle carries a lock.
        m_lockedItself = true;
    }
    // A name parsed as an image file can still open something else, so the opened handle is asked
    // what it is.
    if (!target.device && !m_image.IsPlainFile()) {
        m_image.Close();
        return Refused(ERROR_INVALID_NAME, "\"" + target.openPath + "\" is not a file", diskName);
    }
    m_errorText.clear();
    return Record(USBDISK_INIT, 0, 0, m_faults.initOkResult, diskName);
}

int UsbDisk::Refused(DWORD error, const std::string& text, const char* diskName)
{
    m_errorText = text;
    const int result = Record(USBDISK_INIT, 0, 0, m_faults.failResult, diskName);
    // Set last, because recording the call could change the thread's error code on the way.
    SetLastError(error);
    return result;
}

void UsbDisk::CloseDisk()
{
    // The result of this flush is dropped; a caller who needs it must use Flush or Final first.
    if (m_image.IsOpen())
        m_image.Flush();
    Unlocked();
}

void UsbDisk::Unlocked()
{
    // The unlock needs the handle, so it comes before Close. The other volumes are released only
    // after the disk's own handle is closed.
    if (m_lockedItself && m_image.IsOpen())
        VolumeLocks::UnlockHandle(m_image.handle());
    m_lockedItself = false;
    m_image.Close();
    m_locks.Release();
}

int UsbDisk::Final()
{
    CLock lock(m_lock);
    // Flushed before the job can call itself done, then unlocked: the volumes come back
    // with what was written.
    const bool flushed = !m_image.IsOpen() || m_image.Flush();
    Unlocked();
    return Record(USBDISK_FINAL, 0, 0, flushed ? 0 : m_faults.failResult);
}

DWORD UsbDisk::ErrorText(char* buffer, DWORD size)
{
    CLock lock(m_lock);
    // A size of 0 must not reach `size - 1`, which would wrap. For a text of 600 characters and a
    // buffer of 512, 511 are copied and 600 is returned.
    if (buffer && size > 0) {
        const size_t n = m_errorText.size() < size - 1 ? m_errorText.size() : size - 1;
        std::memcpy(buffer, m_errorText.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<DWORD>(m_errorText.size());
}

int UsbDisk::ReadLba(DWORD lba, DWORD count, void* buffer)
{
    CLock lock(m_lock);
    // The order matters: a range off the disk or a configured fault ends the test before the image
    // is read, leaving the buffer untouched.
    bool ok = buffer && OnDisk(lba, count) && !Covers(lba, count, m_faults.failReadSector) &&
              m_image.Read(lba, count, buffer);
    // A read of 4 sectors from 100 with the fault at 103 changes the first byte of the buffer's
    // fourth sector. Flipping all its bits makes sure that the byte differs.
    if (ok && Covers(lba, count, m_faults.corruptReadSector))
        static_cast<BYTE*>(buffer)[(m_faults.corruptReadSector - lba) * DiskImage::SECTOR_SIZE] ^= 0xFF;
    return Record(USBDISK_READ, lba, count, ok ? m_faults.readOkResult : m_faults.failResult);
}

int UsbDisk::WriteLba(DWORD lba, DWORD count, const void* buffer)
{
    CLock lock(m_lock);
    // A configured fault at one sector stops the whole transfer, so none of the sectors in the
    // call is written.
    bool ok = buffer && OnDisk(lba, count) && !Covers(lba, count, m_faults.failWriteSector) &&
              m_image.Write(lba, count, buffer);
    return Record(USBDISK_WRITE, lba, count, ok ? m_faults.writeOkResult : m_faults.failResult);
}

int UsbDisk::GetStorInfo(void* record)
{
    CLock lock(m_lock);
    if (!record || !m_image.IsOpen() || m_faults.failStorInfo)
        return Record(USBDISK_STOR_INFO, 0, 0, m_faults.failResult);
    // Zeroed so that the reserved words go out as 0. The caller's record must have room for all 24
    // bytes.
    StorageInfo info = {};
    info.sectorSize = DiskImage::SECTOR_SIZE;
    info.sectors = ReportedSectors();
    std::memcpy(record, &info, sizeof(info));
    return Record(USBDISK_STOR_INFO, 0, 0, m_faults.storInfoOkResult);
}

int UsbDisk::Flush()
{
    CLock lock(m_lock);
    return Record(USBDISK_FLUSH, 0, 0, m_image.Flush() ? 0 : m_faults.failResult);
}

void UsbDisk::Reset()
{
    CLock lock(m_lock);
    CloseDisk();
    m_errorText.clear();
    m_faults = UsbDiskFaults{};
    m_initFailuresLeft = 0;
    m_calls.Clear();
    m_calls.SetRecording(true);
}

void UsbDisk::SetFaults(const UsbDiskFaults& faults)
{
    CLock lock(m_lock);
    m_faults = faults;
    // Counted down apart from m_faults, so setting the same faults again starts the count afresh.
    m_initFailuresLeft = faults.initFailures;
}

void UsbDisk::RecordCalls(bool record)
{
    CLock lock(m_lock);
    m_calls.SetRecording(record);
}

DWORD UsbDisk::CallCount()
{
    CLock lock(m_lock);
    return m_calls.Count();
}

bool UsbDisk::GetCall(DWORD index, UsbDiskCall* call)
{
    CLock lock(m_lock);
    return m_calls.Get(index, call);
}

bool UsbDisk::OnDisk(DWORD lba, DWORD count) const
{
    // Added in 64 bits: sector 0xFFFFFFFF with a count of 2 would wrap to 1 in 32 bits and pass.
    // On 100 sectors, 98 with a count of 2 fits and a count of 3 does not.
    return m_image.IsOpen() && static_cast<unsigned long long>(lba) + count <= ReportedSectors();
}

bool UsbDisk::Covers(DWORD lba, DWORD count, DWORD sector)
{
    // Subtracting after the comparison avoids the overflow of lba + count. Sector 10 with a count
    // of 4 covers 10 to 13, and a count of 0 covers nothing.
    return sector != USBDISK_NO_SECTOR && sector >= lba && sector - lba < count;
}

DWORD UsbDisk::ReportedSectors() const { return m_faults.overrideSectors ? m_faults.sectors : m_image.Sectors(); }

int UsbDisk::Record(int entry, DWORD lba, DWORD count, int result, const char* diskName)
{
    m_calls.Add(entry, lba, count, result, diskName);
    return result;
}
