// What the tool's portable part asks of the operating system about paths and about
// itself. Each platform answers it in a file of its own (host_system_win.cpp, and
// linux/host_system.cpp).
#pragma once
#include <cstdint>
#include <string>

// The folder separator of the tool's own paths.
extern const char kFolderSeparator;

struct PathFacts {
    bool exists = false;
    bool folder = false;
    uint64_t bytes = 0;  // of a file
};

// What is at `path` now; nothing exists when it cannot be asked.
PathFacts LookAt(const std::string& path);

// `path` made absolute (not resolved through links); `path` itself when that fails.
std::string FullPath(const std::string& path);

// Whether two paths name the same file as the system compares names.
bool SamePath(const std::string& a, const std::string& b);

// The folder of the running program, with its trailing separator.
std::string ProgramFolder();

// Makes the folder `path` (its parent exists); false with LastSystemError() set.
bool MakeFolder(const std::string& path);

// The system's code of the last failed call on this thread (GetLastError, errno).
unsigned long LastSystemError();

// This process's id, for run ids and log names.
unsigned long ProcessId();
