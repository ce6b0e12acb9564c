// The files the runs read and write, in the rig's folder: images made quickly (a
// pattern written in large chunks, or a sparse file for the largest), removed at the end.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "disk_runs.h"

class BenchFiles {
public:
    explicit BenchFiles(const std::string& folder) : m_folder(folder) {}
    ~BenchFiles();
    BenchFiles(const BenchFiles&) = delete;
    BenchFiles& operator=(const BenchFiles&) = delete;

    // An image of `bytes`, patterned up to 64 MiB, sparse (zeros) beyond, and read once;
    // empty on failure.
    std::string Image(uint32_t bytes) { return ImageNamed("image", bytes); }
    // The same bytes in a file of the fair ceiling's own: the job holds its image for
    // itself while both are in flight.
    std::string FairImage(uint32_t bytes) { return ImageNamed("image-fair", bytes); }
    std::string Upload() const { return m_folder + "upload.bin"; }
    std::string FairUpload() const { return m_folder + "upload-fair.bin"; }
    // Removes both uploads.
    void RemoveUpload() const;
    // Three images of a half, a quarter and a quarter of `bytes` on a disk of `bytes`.
    DiskLayout Disk(uint32_t bytes);

private:
    std::string ImageNamed(const char* name, uint32_t bytes);
    bool Make(const std::string& path, uint32_t bytes, uint32_t seed);
    static void Warm(const std::string& path);

    std::string m_folder;
    std::vector<std::string> m_made;
};
