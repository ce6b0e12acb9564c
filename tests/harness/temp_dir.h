// Files and folders for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A new empty folder under the system's temp folder; the result ends with a backslash.
// It is removed, with all it holds, when the program ends.
std::string NewTempDir(const char* tag);

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);

// Reproducible, position-dependent test data: differs at every offset and per seed.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed);
