#include "device/library_disk.h"

core::DiskOpening C_LibraryDisk::Open(const std::string& name)
{
    if (m_library.Init(name.c_str()))
        return {true, 0};
    return {false, GetLastError()};
}

bool C_LibraryDisk::ReadSectors(uint32_t lba, uint32_t count, uint8_t* buffer)
{
    return m_library.ReadLba(lba, count, buffer) != FALSE;
}

bool C_LibraryDisk::WriteSectors(uint32_t lba, uint32_t count, uint8_t* buffer)
{
    return m_library.WriteLba(lba, count, buffer) != FALSE;
}

std::optional<uint32_t> C_LibraryDisk::Size()
{
    DWORD bytes = 0;
    if (!m_library.GetDiskSize(&bytes))
        return std::nullopt;
    return bytes;
}
