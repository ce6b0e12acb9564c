// How the core writes a host-side file: the file a read-back step fills. Each side
// implements it on its own file system. One object holds at most one open file.
#pragma once
#include <cstdint>
#include <string>

namespace core {

class FileWriter {
public:
    virtual ~FileWriter() = default;
    // Creates the file at `path`, or replaces it, shared with nobody, closing any file
    // open before. A failure (an empty path included) is not reported here: every later
    // Write then moves nothing, and error() holds the system's code.
    virtual void CreateForWriting(const std::string& path) = 0;
    // Writes `length` bytes from `data`; the bytes written, 0 on failure or when no file
    // is open.
    virtual uint32_t Write(const uint8_t* data, uint32_t length) = 0;
    // Closes the file now; closing no file does nothing.
    virtual void Close() = 0;
    // The system's error code of the last failed call since the last creation; 0 when
    // none failed.
    virtual uint32_t error() const = 0;
};

}  // namespace core
