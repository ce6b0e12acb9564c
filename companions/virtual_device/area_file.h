// A storage area of the device, kept in a file. Bytes never written read as 0xFF (erased
// flash); writing past the end fills the gap with 0xFF. The file's size and position are
// kept here, so that a run of sequential blocks costs no seek and no size lookup; the
// data reaches the file through the C library's buffer (and at the latest when closed).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class AreaFile {
public:
    AreaFile() = default;
    ~AreaFile();
    AreaFile(const AreaFile&) = delete;
    AreaFile& operator=(const AreaFile&) = delete;

    // Opens (creating when missing) the file; `removeAtEnd` deletes it when closed.
    bool Open(const std::string& path, bool removeAtEnd);
    void Read(uint64_t offset, uint8_t* out, uint32_t length);
    void Write(uint64_t offset, const uint8_t* data, uint32_t length);
    void Erase();  // everything reads 0xFF again
    const std::string& path() const { return m_path; }

private:
    void Close();
    void Reopened();
    bool SeekFor(uint64_t offset, bool write);

    static constexpr uint64_t UNKNOWN = ~uint64_t{0};

    FILE* m_file = nullptr;  // owned
    uint64_t m_size = 0;
    uint64_t m_position = UNKNOWN;  // of the stream, after the last read or write
    bool m_writing = false;         // the last access was a write
    std::string m_path;
    bool m_removeAtEnd = false;
};
