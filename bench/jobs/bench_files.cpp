#include "bench_files.h"

#include <cstdio>
#include <memory>

#include "framework/handle.h"

namespace {

constexpr uint32_t CHUNK = 1u << 20;
constexpr uint32_t PATTERNED_MAX = 64u << 20;
// The Linux RAM file system, through the drive letter that Wine gives the Linux root.
constexpr char RAM_FILE_SYSTEM[] = "Z:\\dev\\shm\\";

// The uploads' folder on the RAM file system, when it and the machine's free memory both
// hold `room` twice over (what lands there is memory taken from the page cache that keeps
// the images); empty otherwise. One name for every run, so that the uploads a run that
// crashed left in memory go with the next one (Settle removes them before every run).
std::string RamFolder(uint64_t room)
{
    ULARGE_INTEGER available = {};
    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof(memory);
    if (!GetDiskFreeSpaceExA(RAM_FILE_SYSTEM, &available, nullptr, nullptr) || available.QuadPart / 2 < room ||
        !GlobalMemoryStatusEx(&memory) || memory.ullAvailPhys / 2 < room)
        return std::string();
    const std::string folder = std::string(RAM_FILE_SYSTEM) + "tolva-bench\\";
    const bool made = CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
    return made ? folder : std::string();
}

}  // namespace

BenchFiles::BenchFiles(const std::string& folder, uint64_t uploadRoom) : m_folder(folder)
{
    m_uploadFolder = RamFolder(uploadRoom);
    if (m_uploadFolder.empty())
        m_uploadFolder = m_folder;
}

BenchFiles::~BenchFiles()
{
    RemoveUpload();
    if (UploadsInRam())
        RemoveDirectoryA(m_uploadFolder.c_str());
    for (const auto& path : m_made)
        DeleteFileA(path.c_str());
}

void BenchFiles::RemoveUpload() const
{
    DeleteFileA(Upload().c_str());
    DeleteFileA(FairUpload().c_str());
}

bool BenchFiles::Make(const std::string& path, uint32_t bytes, uint32_t seed)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const CHandle opened(file);
    m_made.push_back(path);
    bool ok = true;
    if (bytes > PATTERNED_MAX || seed == 0) {
        // Sparse: the length is set, the data reads as zeros and costs no disk.
        LARGE_INTEGER end;
        end.QuadPart = bytes;
        ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    } else {
        std::unique_ptr<uint32_t[]> chunk(new uint32_t[CHUNK / 4]);
        for (uint32_t done = 0; ok && done < bytes; done += CHUNK) {
            for (uint32_t i = 0; i < CHUNK / 4; ++i)
                chunk[i] = (done / 4 + i) * 2654435761u + seed;
            DWORD n = bytes - done < CHUNK ? bytes - done : CHUNK;
            DWORD put = 0;
            ok = WriteFile(file, chunk.get(), n, &put, nullptr) && put == n;
        }
    }
    // On disk before the first run, whose time would otherwise take in the writeback.
    ok = FlushFileBuffers(file) && ok;
    return ok;
}

// Reads the file once, so that the runs that follow all find it in the page cache (a
// sparse file's pages come to be only when first read).
void BenchFiles::Warm(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const CHandle opened(file);
    std::unique_ptr<BYTE[]> chunk(new BYTE[CHUNK]);
    DWORD got = 0;
    while (ReadFile(file, chunk.get(), CHUNK, &got, nullptr) && got > 0) {
    }
}

std::string BenchFiles::ImageNamed(const char* name, uint32_t bytes)
{
    char file[40];
    std::snprintf(file, sizeof(file), "%s-%u.bin", name, bytes);
    std::string path = m_folder + file;
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return path;
    if (!Make(path, bytes, 3))
        return std::string();
    Warm(path);
    return path;
}

DiskLayout BenchFiles::Disk(uint32_t bytes)
{
    char name[40];
    std::snprintf(name, sizeof(name), "disk-%u-", bytes);
    const std::string prefix = m_folder + name;
    DiskLayout layout;
    layout.disk = prefix + "disk.img";
    layout.bytes = bytes;
    const uint32_t sizes[3] = {bytes / 2, bytes / 4, bytes / 4};
    const char* names[3] = {"one.bin", "two.bin", "three.bin"};
    bool ok = Make(layout.disk, bytes, 0);
    DWORD offset = 0;
    for (int i = 0; i < 3; ++i) {
        layout.images[i] = prefix + names[i];
        layout.offsets[i] = offset;
        offset += sizes[i];
        ok = ok && Make(layout.images[i], sizes[i], static_cast<uint32_t>(i + 1));
    }
    if (!ok)
        layout.disk.clear();
    return layout;
}
