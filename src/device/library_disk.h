// C_LibraryDisk: the removable disk as the core's disk job reaches it, through the disk
// library's binding: one Init per opening, Final for the closing, sectors by LBA.
#pragma once
#include "core/disk.h"
#include "device/usb_disk_cmd.h"

class C_LibraryDisk final : public core::Disk {
public:
    explicit C_LibraryDisk(C_USBDiskCmd& library) : m_library(library) {}

    // The library's reason for refusing the disk is the thread's error code right after
    // the refused Init.
    core::DiskOpening Open(const std::string& name) override;
    void Close() override { m_library.Final(); }
    bool ReadSectors(uint32_t lba, uint32_t count, uint8_t* buffer) override;
    bool WriteSectors(uint32_t lba, uint32_t count, uint8_t* buffer) override;
    std::optional<uint32_t> Size() override;

private:
    C_USBDiskCmd& m_library;  // the job's binding; not owned
};
