// The virtual storage: disks and their volumes as Windows shows them to a program that
// writes raw disks, attached at a module's import table (CreateFileA, DeviceIoControl,
// ReadFile, WriteFile, SetFilePointerEx, FlushFileBuffers, CloseHandle, GetLogicalDrives,
// GetFileAttributesA), as the virtual Tolva device is. "\\.\PhysicalDriveN" and the
// volumes' "\\.\X:" are answered here (every disk number is, so that no real disk is ever
// reached); every other path and handle passes through to the real functions.
//
// What Windows enforces is modelled (storage_model.h): a mounted volume's sectors refuse
// writes until the volume is locked and dismounted, and a volume with a file open on it
// cannot be locked. Each disk's bytes live in a file, so a test compares them before and
// after, and a child process sees what an earlier one wrote.
//
// Thread-safe. One VirtualStorage is active at a time; several modules may be attached.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "storage_model.h"

class VirtualStorage {
public:
    VirtualStorage();
    ~VirtualStorage();  // detaches from every module
    VirtualStorage(const VirtualStorage&) = delete;
    VirtualStorage& operator=(const VirtualStorage&) = delete;

    // False when the module imports none of the functions.
    bool Attach(HMODULE module);

    bool AddDisk(const VirtualDiskInfo& info, const std::string& path);
    bool AddVolume(const VirtualVolumeInfo& info);
    // A program keeps `files` files open on the volume (0: none).
    void SetOpenFiles(char letter, int files);

    std::vector<uint8_t> Bytes(DWORD disk) const;
    std::vector<std::string> events() const;
    void ClearEvents();
    int openHandles() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Sets up `storage` from the folder's disks.txt (and the disks' files beside it); an
// empty text when it is sound, else one line naming what is wrong. Lines:
//   disk N SECTORS usb|sata|scsi|ata|nvme removable|fixed [no-property] VENDOR PRODUCT...
//   volume X DISK FIRST_SECTOR SECTORS [pagefile] [open-file] [whole-disk]
// Disk N's bytes are diskN.img in the folder (made, zero-filled, when missing).
std::string LoadStorageFolder(VirtualStorage& storage, const std::string& folder);

// Whether the folder describes virtual disks (holds a disks.txt).
bool HasStorageFolder(const std::string& folder);
