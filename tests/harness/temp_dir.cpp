#include "harness/temp_dir.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "framework/handle.h"
#include "framework/lock.h"

namespace {

// Removes `folder` (ending with a backslash) and all it holds, as far as nothing holds
// a file of it open or loaded.
void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA entry;
    CFindHandle search(FindFirstFileA((folder + "*").c_str(), &entry));
    for (bool more = bool(search); more; more = FindNextFileA(search.Get(), &entry)) {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveTree(path + "\\");
            continue;
        }
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
    search.Reset();
    RemoveDirectoryA(folder.c_str());
}

// The folders this program made, removed when it ends: a run of the suite would
// otherwise leave hundreds behind (disk images among them), and every path that the
// library looks up without regard to case reads through all of their names.
class MadeFolders {
public:
    ~MadeFolders()
    {
        for (auto folder = m_folders.rbegin(); folder != m_folders.rend(); ++folder)
            RemoveTree(*folder);
    }
    void Add(const std::string& folder)
    {
        CLock hold(m_lock);
        m_folders.push_back(folder);
    }

private:
    CCriticalSection m_lock;
    std::vector<std::string> m_folders;
};

MadeFolders& Made()
{
    static MadeFolders made;
    return made;
}

}  // namespace

std::string NewTempDir(const char* tag)
{
    // Wine hands process ids out again: a name that an earlier run left behind is
    // skipped, so that the folder is really new and empty.
    static LONG counter = 0;
    char base[MAX_PATH] = {};
    GetTempPathA(sizeof(base), base);
    char path[MAX_PATH] = {};
    do {
        std::snprintf(path, sizeof(path), "%stolva-%s-%lu-%ld\\", base, tag, GetCurrentProcessId(),
                      InterlockedIncrement(&counter));
    } while (!CreateDirectoryA(path, nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
    Made().Add(path);
    return path;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and a failed final
    // flush also counts as failure.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f)
        return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// Folders count as existing too.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 0x9E3779B9u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Mixing in i >> 8 adds a term that changes every 256 bytes.
        bytes[i] = static_cast<uint8_t>(x ^ (i >> 8));
    }
    return bytes;
}
