#include "device/usb_disk_cmd.h"

#include <cstddef>

#include "device/storage_units.h"
#include "support/dll_loader.h"
#include "support/module_dir.h"

namespace {

constexpr char DISK_LIB_NAME[] = "USBDisk.dll";
constexpr char DISK_LIB_CAPTION[] = "TolvaWriter";
constexpr DWORD RESULT_LOW16_MASK = 0xFFFF;  // most entry points return a 16-bit result

// The library's entry points: cdecl, every argument 32 bits wide. The results are read
// as 32-bit values; the 16-bit ones are tested on their low half only.
using InitFn = int(__cdecl*)(const char* diskName);
using FinalFn = int(__cdecl*)();
using LbaFn = int(__cdecl*)(DWORD lba, DWORD count, void* buffer);
using StorInfoFn = int(__cdecl*)(void* record);
using FlushFn = int(__cdecl*)();

// Filled by UsbDisk1_GetStorInfo: six 32-bit words, of which only the sixth is read.
struct StorageInfo {
    DWORD unused[5];
    DWORD sectors;  // the disk's size in 512-byte sectors
};
static_assert(sizeof(StorageInfo) == 24, "the storage information record is 24 bytes");
static_assert(offsetof(StorageInfo, sectors) == 20, "the sector count is the sixth word");

bool Ok16(int result) { return (static_cast<DWORD>(result) & RESULT_LOW16_MASK) == 0; }

}  // namespace

BOOL C_USBDiskCmd::LoadDiskLib()
{
    if (m_hDll)
        return TRUE;
    C_CUString path = GetModuleDir(true) + DISK_LIB_NAME;
    m_hDll.Reset(LoadDllLibrary(path.c_str(), DISK_LIB_CAPTION, nullptr, TRUE));
    return static_cast<bool>(m_hDll);
}

FARPROC C_USBDiskCmd::Entry(const char* name)
{
    if (!m_hDll)
        LoadDiskLib();
    return m_hDll ? GetProcAddress(m_hDll.Get(), name) : nullptr;
}

BOOL C_USBDiskCmd::Init(const char* diskName)
{
    auto init = reinterpret_cast<InitFn>(Entry("UsbDisk1_Init"));
    return init && Ok16(init(diskName));
}

void C_USBDiskCmd::Final()
{
    if (auto close = reinterpret_cast<FinalFn>(Entry("UsbDisk1_Final")))
        close();  // its result means nothing to us
}

BOOL C_USBDiskCmd::ReadLba(DWORD lba, DWORD count, void* buffer)
{
    auto read = reinterpret_cast<LbaFn>(Entry("UsbDisk1_ReadLba"));
    return read && read(lba, count, buffer) == 0;  // a full 32-bit result
}

BOOL C_USBDiskCmd::WriteLba(DWORD lba, DWORD count, void* buffer)
{
    auto write = reinterpret_cast<LbaFn>(Entry("UsbDisk1_WriteLba"));
    return write && Ok16(write(lba, count, buffer));
}

BOOL C_USBDiskCmd::GetDiskSize(DWORD* bytes)
{
    *bytes = 0;
    auto storInfo = reinterpret_cast<StorInfoFn>(Entry("UsbDisk1_GetStorInfo"));
    if (!storInfo)
        return FALSE;
    StorageInfo info = {};
    if (!Ok16(storInfo(&info)))
        return FALSE;
    // sectors x 512 overflows 32 bits from 4 GiB on: such a disk holds any layout that
    // 32-bit positions can describe, so it reports the largest size instead of the
    // wrapped remainder (8 GiB would otherwise read as 0 bytes).
    unsigned long long size = static_cast<unsigned long long>(info.sectors) * SECTOR_SIZE;
    *bytes = size > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<DWORD>(size);
    return TRUE;
}

BOOL C_USBDiskCmd::Flush()
{
    auto flush = reinterpret_cast<FlushFn>(Entry("UsbDisk1_Flush"));
    return flush && Ok16(flush());
}
