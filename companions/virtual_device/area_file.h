// A storage area of the device, kept in a file. Bytes never written read as 0xFF (erased
// flash); writing past the end fills the gap with 0xFF.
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
    uint64_t Size();

    FILE* m_file = nullptr;  // owned
    std::string m_path;
    bool m_removeAtEnd = false;
};
