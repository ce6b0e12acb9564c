// The device's memory: sparse 4096-byte pages over the 32-bit byte address space.
// Bytes never written read as 0.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

class DeviceMemory {
public:
    void Read(uint32_t address, uint8_t* out, uint32_t length) const;
    void Write(uint32_t address, const uint8_t* data, uint32_t length);
    // Page records (index, 4096 bytes) in a file; false when the file cannot be written/read.
    bool Save(const std::string& path) const;
    bool Load(const std::string& path);

private:
    static constexpr uint32_t PAGE = 4096;
    std::map<uint32_t, std::array<uint8_t, PAGE>> m_pages;
};
