// The files the runs read and write, in the rig's folder: images made quickly (a
// pattern written in large chunks, or a sparse file for the largest), removed at the end.
// The uploads land on a RAM file system where one has room for both of a row's: on ext4,
// a file that Wine creates is truncated by its server as it is made, and a file truncated
// to nothing is written back at its close (the file system's guard for files replaced by
// truncation), 10 to 90 ms for 64 MiB at random in whichever side closes first. That is
// neither side's doing, and it made single pairs of the upload rows wander from 0.6 to 1.7.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "disk_runs.h"

class BenchFiles {
public:
    // `uploadRoom`: the bytes that the largest pair of uploads needs at once.
    BenchFiles(const std::string& folder, uint64_t uploadRoom);
    ~BenchFiles();
    BenchFiles(const BenchFiles&) = delete;
    BenchFiles& operator=(const BenchFiles&) = delete;

    // An image of `bytes`, patterned up to 64 MiB, sparse (zeros) beyond, and read once;
    // empty on failure.
    std::string Image(uint32_t bytes) { return ImageNamed("image", bytes); }
    // The same bytes in a file of the fair ceiling's own: the job holds its image for
    // itself while both are in flight.
    std::string FairImage(uint32_t bytes) { return ImageNamed("image-fair", bytes); }
    std::string Upload() const { return m_uploadFolder + "upload.bin"; }
    std::string FairUpload() const { return m_uploadFolder + "upload-fair.bin"; }
    // Whether the uploads land on the RAM file system.
    bool UploadsInRam() const { return m_uploadFolder != m_folder; }
    // Removes both uploads.
    void RemoveUpload() const;
    // Three images of a half, a quarter and a quarter of `bytes` on a disk of `bytes`.
    DiskLayout Disk(uint32_t bytes);

private:
    std::string ImageNamed(const char* name, uint32_t bytes);
    bool Make(const std::string& path, uint32_t bytes, uint32_t seed);
    static void Warm(const std::string& path);

    std::string m_folder;
    std::string m_uploadFolder;
    std::vector<std::string> m_made;
};
