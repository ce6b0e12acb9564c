// How the core reaches the host's files: the lengths a plan is made from. Each side
// implements it on its own file system.
#pragma once
#include <cstdint>
#include <string>

namespace core {

// The lengths of the files a job names, as far as the job can tell before it starts.
class FileLengths {
public:
    virtual ~FileLengths() = default;
    // The whole length of the file at `path`, 64 bits wide; 0 when it cannot be opened
    // (the step that reads it then finds that out itself).
    virtual uint64_t LengthOf(const std::string& path) const = 0;
};

}  // namespace core
