// Which disk the removable-disk job writes, on a machine of virtual disks: the shipped
// DLL with the project's USBDisk.dll, the virtual storage at USBDisk.dll's import table.
// Every refusal leaves every byte of every disk as it was; the stick that may be written
// is written whole, its volume locked and dismounted first, the disk flushed before the
// volume is unlocked.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>

#include "TolvaWriter.h"
#include "disk_host.h"
#include "disk_target.h"
#include "framework/handle.h"
#include "harness/temp_dir.h"
#include "virtual_storage.h"

namespace {

constexpr DWORD kDiskSectors = 4096;  // 2 MiB each
constexpr DWORD kVolumeStart = 64;    // the sectors before it hold the partition table
constexpr int kImage2Offset = 128 * 1024;
constexpr DWORD kSystemDisk = 0, kDataDisk = 1, kStick = 2, kPageDisk = 3, kWineStick = 4, kMuteDisk = 5;
constexpr DWORD kDisks[] = {kSystemDisk, kDataDisk, kStick, kPageDisk, kWineStick, kMuteDisk};

// The machine: the system disk (C: holds the Windows folder), a fixed SATA data disk
// (D:), a USB stick with a mounted FAT volume (F:), a fixed disk with a page file (P:);
// and two letters that map straight onto a whole disk, as Wine's do onto a device node:
// a USB stick (G:) and a disk that does not answer the storage-property query (H:).
class Machine {
public:
    explicit Machine(DiskHost& host) : m_dir(NewTempDir("storage"))
    {
        Disk(kSystemDisk, BusType(11), false, "System Disk", 'C', false);
        Disk(kDataDisk, BusType(11), false, "Data Disk", 'D', false);
        Disk(kStick, BusTypeUsb, true, "Stick", 'F', false);
        Disk(kPageDisk, BusType(11), false, "Swap Disk", 'P', true);
        Disk(kWineStick, BusTypeUsb, true, "Wine Stick", 'G', false, true);
        Disk(kMuteDisk, BusTypeUsb, true, "Mute Disk", 'H', false, true, false);
        EXPECT_TRUE(m_storage.Attach(host.disk().module()));
        // The lock's retries wait on USBDisk.dll's own clock.
        host.clock().Attach(host.disk().module());
    }

    VirtualStorage& storage() { return m_storage; }
    std::map<DWORD, std::vector<uint8_t>> AllBytes() const
    {
        std::map<DWORD, std::vector<uint8_t>> all;
        for (DWORD d : kDisks)
            all[d] = m_storage.Bytes(d);
        return all;
    }

private:
    static STORAGE_BUS_TYPE BusType(int value) { return static_cast<STORAGE_BUS_TYPE>(value); }

    void Disk(DWORD number, STORAGE_BUS_TYPE bus, bool removable, const char* product, char letter, bool pageFile,
              bool wholeDisk = false, bool answersProperty = true)
    {
        const std::string path = m_dir + "disk" + std::to_string(number) + ".img";
        ASSERT_TRUE(WriteFileBytes(path, PatternBytes(size_t(kDiskSectors) * 512, 0x5100 + number)));
        VirtualDiskInfo disk;
        disk.number = number;
        disk.sectors = kDiskSectors;
        disk.bus = bus;
        disk.removable = removable;
        disk.product = product;
        disk.answersProperty = answersProperty;
        ASSERT_TRUE(m_storage.AddDisk(disk, path));
        ASSERT_TRUE(
            m_storage.AddVolume({letter, number, kVolumeStart, kDiskSectors - kVolumeStart, pageFile, wholeDisk}));
    }

    std::string m_dir;
    VirtualStorage m_storage;
};

struct Images {
    std::vector<uint8_t> one = PatternBytes(48 * 1024 + 100, 7);  // into the volume, a partial last sector
    std::vector<uint8_t> two = PatternBytes(20 * 1024, 8);
};

DiskCall CallFor(DiskHost& host, const std::string& name, const Images& images, std::string* one, std::string* two)
{
    *one = host.AddFile("one.img", images.one);
    *two = host.AddFile("two.img", images.two);
    DiskCall call = host.Call(0);
    call.diskName = name;
    call.image1 = one->c_str();
    call.image2 = two->c_str();
    call.image2Offset = kImage2Offset;
    call.image2Length = static_cast<int>(images.two.size());
    return call;
}

TOLVA_JOB_REPORT Report(DiskHost& host)
{
    TOLVA_JOB_REPORT report = {};
    report.cbSize = sizeof(report);
    EXPECT_EQ(0, host.dll().GetJobReport(&report));
    return report;
}

std::string Events(const VirtualStorage& storage)
{
    std::string all;
    for (const std::string& e : storage.events())
        all += e + "\n";
    return all;
}

}  // namespace

// What the tests below rely on: the storage refuses writes into a mounted volume, not
// into the sectors before it, and takes them while a handle holds it locked and
// dismounted; a volume with a file open on it cannot be locked.
TEST(DiskTargets, TheVirtualStorageRefusesWritesIntoAMountedVolume)
{
    DiskHost host;
    Machine machine(host);
    VirtualStorage& storage = machine.storage();
    ASSERT_TRUE(storage.Attach(GetModuleHandleA(nullptr)));
    CHandle disk(CreateFileA("\\\\.\\PhysicalDrive2", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, disk.Get());
    const std::vector<uint8_t> sector(512, 0xAB);
    auto writeAt = [&](DWORD lba) {
        LARGE_INTEGER at;
        at.QuadPart = LONGLONG{lba} * 512;
        DWORD done = 0;
        SetLastError(0);
        const BOOL ok = SetFilePointerEx(disk.Get(), at, nullptr, FILE_BEGIN) &&
                         WriteFile(disk.Get(), sector.data(), 512, &done, nullptr);
        return ok ? 0 : GetLastError();
    };
    EXPECT_EQ(0u, writeAt(0)) << "the partition table lies outside every volume";
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), writeAt(kVolumeStart)) << "F: is mounted";

    CHandle volume(CreateFileA("\\\\.\\F:", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, volume.Get());
    DWORD returned = 0;
    storage.SetOpenFiles('F', 1);
    EXPECT_FALSE(DeviceIoControl(volume.Get(), FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError()) << "a file is open on F:";
    storage.SetOpenFiles('F', 0);
    ASSERT_TRUE(DeviceIoControl(volume.Get(), FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), writeAt(kVolumeStart)) << "locked, still mounted";
    ASSERT_TRUE(DeviceIoControl(volume.Get(), FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(0u, writeAt(kVolumeStart)) << "locked and dismounted";
    volume.Reset();
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), writeAt(kVolumeStart)) << "the lock went with its handle";
    disk.Reset();
    EXPECT_EQ(0, storage.openHandles());
}

TEST(DiskTargets, ARefusedDiskEndsTheJobAtItsOpeningWithTheReasonInTheReport)
{
    struct Case {
        const char* name;
        char fileOpenOn;  // a volume with a file open on it, or 0
        DWORD errorCode;
        const char* text;  // what USBDisk.dll says of the last Init
    };
    const Case cases[] = {
        {"\\\\.\\PhysicalDrive0", 0, USBDISK_ERROR_SYSTEM_DISK,
         "disk 0 (\\\\.\\PhysicalDrive0, SATA, fixed, 2 MiB, Tolva System Disk; C:) holds the running Windows "
         "(C: holds the Windows folder): it is never written"},
        {"fixed:\\\\.\\PhysicalDrive0", 0, USBDISK_ERROR_SYSTEM_DISK, "holds the running Windows"},
        {"\\\\.\\C:", 0, USBDISK_ERROR_SYSTEM_DISK,
         "\\\\.\\C: holds the Windows folder: the disk of the running Windows is never written"},
        {"fixed:\\\\.\\PhysicalDrive3", 0, USBDISK_ERROR_SYSTEM_DISK, "(P: holds a page file): it is never written"},
        {"\\\\.\\PhysicalDrive1", 0, USBDISK_ERROR_FIXED_DISK,
         "disk 1 (\\\\.\\PhysicalDrive1, SATA, fixed, 2 MiB, Tolva Data Disk; D:) is neither removable nor on "
         "USB: to write it on purpose, name it fixed:\\\\.\\PhysicalDrive1"},
        {"\\\\.\\D:", 0, USBDISK_ERROR_FIXED_DISK, "name it fixed:\\\\.\\PhysicalDrive1"},
        {"\\\\.\\PhysicalDrive2", 'F', ERROR_ACCESS_DENIED,
         "disk 2 (\\\\.\\PhysicalDrive2, USB, removable, 2 MiB, Tolva Stick; F:): F: cannot be locked: a program "
         "has a file open on it; close it (error 5)"},
        {"\\\\.\\F:", 'F', ERROR_ACCESS_DENIED, "F: cannot be locked"},
        {"\\\\.\\PhysicalDrive7", 0, ERROR_FILE_NOT_FOUND, "\\\\.\\PhysicalDrive7 cannot be opened (error 2)"},
        {"\\\\.\\Harddisk2Partition1", 0, ERROR_INVALID_NAME,
         "names a device that is neither a disk (\\\\.\\PhysicalDriveN) nor a drive letter (\\\\.\\X:)"},
        {"fixed:\\\\.\\F:", 0, ERROR_INVALID_NAME, "is not a disk by its number"},
        {"//./PhysicalDrive0", 0, USBDISK_ERROR_SYSTEM_DISK, "holds the running Windows"},
        {"\\\\.\\H:", 0, USBDISK_ERROR_FIXED_DISK,
         "\\\\.\\H: (the drive's own device, 2 MiB; H:) does not say whether it is removable or on USB (error 50)"},
        {"\\\\.\\G:", 'G', ERROR_ACCESS_DENIED, "G: cannot be locked and dismounted: a program has a file open on it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskHost host;
        Machine machine(host);
        if (c.fileOpenOn)
            machine.storage().SetOpenFiles(c.fileOpenOn, 1);
        const auto before = machine.AllBytes();
        Images images;
        std::string one, two;
        ASSERT_EQ(1, host.RunModeless(CallFor(host, c.name, images, &one, &two)));
        EXPECT_EQ((std::vector<std::string>{"USB disk open failed.|-1", "Write fail.|-1"}), host.Statuses());
        const TOLVA_JOB_REPORT report = Report(host);
        EXPECT_EQ(c.errorCode, report.errorCode);
        EXPECT_EQ(TOLVA_NO_STEP, report.failedStep);
        EXPECT_STREQ("Write fail.", report.finalText);
        EXPECT_NE(std::string::npos, host.disk().ErrorText().find(c.text)) << host.disk().ErrorText();
        EXPECT_TRUE(before == machine.AllBytes()) << "no byte of any disk changed";
        const std::string events = Events(machine.storage());
        EXPECT_EQ(std::string::npos, events.find("write")) << events;
        EXPECT_EQ(0, machine.storage().openHandles()) << "every handle closed";
    }
}

TEST(DiskTargets, TheStickIsWrittenWithItsVolumeLockedAndDismountedAndFlushedBeforeTheUnlock)
{
    struct Case {
        const char* name;
        DWORD disk;
        char letter;
    };
    const Case cases[] = {
        {"\\\\.\\PhysicalDrive2", kStick, 'F'},
        {"\\\\.\\F:", kStick, 'F'},
        {"\\\\?\\f:", kStick, 'F'},
        {"fixed:\\\\.\\PhysicalDrive1", kDataDisk, 'D'},
        {"\\\\.\\G:", kWineStick, 'G'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskHost host;
        Machine machine(host);
        auto expected = machine.AllBytes();
        Images images;
        std::string one, two;
        ASSERT_EQ(1, host.RunModeless(CallFor(host, c.name, images, &one, &two)));
        ASSERT_EQ("Write success.|-2", host.Statuses().back()) << Joined(host.Statuses());
        std::vector<uint8_t>& disk = expected[c.disk];
        std::copy(images.one.begin(), images.one.end(), disk.begin());
        std::copy(images.two.begin(), images.two.end(), disk.begin() + kImage2Offset);
        EXPECT_TRUE(expected == machine.AllBytes()) << "the images on the disk, every other byte as it was";

        // Each opening of the disk: its volume locked and dismounted before its first
        // write, the disk flushed, then the volume unlocked.
        const std::vector<std::string> events = machine.storage().events();
        const std::string letter(1, c.letter);
        const auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
        const auto firstWrite = std::find_if(events.begin(), events.end(),
                                             [](const std::string& e) { return e.rfind("write", 0) == 0; }) -
                                events.begin();
        EXPECT_LT(at("lock " + letter), at("dismount " + letter)) << Events(machine.storage());
        EXPECT_LT(at("dismount " + letter), firstWrite);
        EXPECT_LT(at("flush " + std::to_string(c.disk)), at("unlock " + letter));
        EXPECT_EQ(events.end(), std::find_if(events.begin(), events.end(), [](const std::string& e) {
                      return e.rfind("refused", 0) == 0;
                  })) << Events(machine.storage());
        EXPECT_EQ(0, machine.storage().openHandles());
        EXPECT_EQ(0u, Report(host).errorCode);
    }
}
