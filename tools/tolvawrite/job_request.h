// One job as the command line names it, before any file is looked at.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

enum class JobKind { Write, Upload, Verify, LoadUpload, Disk };

// The command word of a job kind ("write", "upload", ...).
const char* CommandName(JobKind kind);

struct JobRequest {
    JobKind kind = JobKind::Write;

    // Device jobs.
    std::string boot;                       // boot loader: a plain name is looked up in UsbUbp\ beside the DLL
    std::string writer;                     // writer file: a plain name is looked up in ImageWriter\ beside the DLL
    std::string image[3];                   // device: the system images (sources, comparison files or length
                                            // references); disk: the three images
    std::string out[2];                     // upload outputs
    std::optional<uint32_t> sectors[2];     // system image lengths in 512-byte sectors
    std::optional<uint32_t> baseSector;     // first system image's sector in area 1
    uint32_t storageType = 0;
    bool erase = false;
    uint32_t ubpAddress = 0xFFE7A000;       // the device's usual load address
    uint32_t diskOffset = 0;                // bytes: the writer file's place in area 0, area 1's base

    // Removable-disk jobs.
    std::string diskName;                   // handed to USBDisk.dll as it stands
    std::optional<uint32_t> image2Offset;   // bytes from the start of the disk
    std::optional<uint32_t> image2Length;   // bytes reserved for the second image
};
