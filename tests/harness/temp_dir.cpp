/*
 * Helpers that make uniquely named folders, read and write whole files, and generate repeatable
 * test data.
 */
#include "harness/temp_dir.h"

#include <windows.h>

#include <cstdio>

std::string NewTempDir(const char* tag)
{
    // Wine hands process ids out again: a name that an earlier run left behind is
    // skipped, so that the folder is really new and empty.
    static LONG counter = 0;
    char base[MAX_PATH] = {};
    GetTempPathA(sizeof(base), base);
    char path[MAX_PATH] = {};
    do {
        // With tag "dll", process 40 and counter 1 the name ends in "tolva-dll-40-1\". If that
        // folder exists, the next try uses counter 2.
        std::snprintf(path, sizeof(path), "%stolva-%s-%lu-%ld\\", base, tag, GetCurrentProcessId(),
                      InterlockedIncrement(&counter));
    } while (!CreateDirectoryA(path, nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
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
