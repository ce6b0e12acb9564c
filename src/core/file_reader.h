// How the core reads a host-side file: the image a step writes or compares, or the file
// whose length a read-back takes. Each side implements it on its own file system. One
// object holds at most one open file.
#pragma once
#include <cstdint>
#include <string>

namespace core {

class FileReader {
public:
    virtual ~FileReader() = default;
    // Opens the existing file at `path`, closing any file open before. Shared with nobody
    // while it is read, or with `shareReads` with readers only (nobody may write it
    // meanwhile). False for an empty path and for a file that cannot be opened; error()
    // then holds the system's code.
    virtual bool OpenForReading(const std::string& path, bool shareReads) = 0;
    virtual bool IsOpen() const = 0;
    // The whole length of the open file, 64 bits wide; 0 when none is open.
    virtual uint64_t Length() const = 0;
    // Reads up to `length` bytes into `buffer`; the bytes read, 0 on failure or when no
    // file is open.
    virtual uint32_t Read(uint8_t* buffer, uint32_t length) = 0;
    // Closes the file now; closing no file does nothing.
    virtual void Close() = 0;
    // The system's error code of the last failed call since the last opening; 0 when none
    // failed.
    virtual uint32_t error() const = 0;
    // The name and extension of `path`, without drive and folders, as this side's file
    // system splits its paths: what the texts show of a step's file.
    virtual std::string FileNameOf(const std::string& path) const = 0;
};

}  // namespace core
