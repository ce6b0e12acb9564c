// How the core reaches the host's files: the lengths a plan is made from, a file a step
// reads, and a file a step writes. Each side implements them on its own file system.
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

// A file a step reads from, open for the step's length of time.
class FileReader {
public:
    virtual ~FileReader() = default;
    virtual uint64_t Length() const = 0;
    // The bytes actually read into `buffer`; 0 on failure.
    virtual uint32_t Read(uint8_t* buffer, uint32_t length) = 0;
    // The system's error code of the last failed call on this file; 0 when none failed.
    virtual uint32_t Error() const = 0;
};

// A file a step writes to (an upload's), created for the step.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    // The bytes actually written from `buffer`; 0 on failure.
    virtual uint32_t Write(const uint8_t* buffer, uint32_t length) = 0;
    virtual uint32_t Error() const = 0;
};

}  // namespace core
