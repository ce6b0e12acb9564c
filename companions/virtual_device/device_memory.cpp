/*
 * Keeps the memory as a map from page index to page, so only written pages take space. Read and
 * Write split a span at page boundaries, and Save and Load carry the pages through a file whose
 * indexes are in the machine's own byte order.
 */
#include "device_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Addresses wrap at 4 GiB as the device's 32-bit address register does.
void DeviceMemory::Read(uint32_t address, uint8_t* out, uint32_t length) const
{
    while (length > 0) {
        uint32_t inPage = address % PAGE;
        // A span is cut at the page end: 10 bytes at address 4090 go as 6 here and 4 from the
        // start of the next page.
        uint32_t n = std::min(length, PAGE - inPage);
        auto it = m_pages.find(address / PAGE);
        if (it == m_pages.end())
            std::memset(out, 0, n);
        else
            std::memcpy(out, it->second.data() + inPage, n);
        out += n;
        length -= n;
        address += n;
    }
}

void DeviceMemory::Write(uint32_t address, const uint8_t* data, uint32_t length)
{
    while (length > 0) {
        uint32_t inPage = address % PAGE;
        uint32_t n = std::min(length, PAGE - inPage);
        auto [it, added] = m_pages.try_emplace(address / PAGE);
        if (added)
            it->second.fill(0);
        std::memcpy(it->second.data() + inPage, data, n);
        data += n;
        length -= n;
        address += n;
    }
}

bool DeviceMemory::Save(const std::string& path) const
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    for (const auto& [index, page] : m_pages) {
        ok = ok && std::fwrite(&index, sizeof(index), 1, f) == 1;
        ok = ok && std::fwrite(page.data(), 1, PAGE, f) == PAGE;
    }
    // The close comes first in the expression so that it happens after a failed write too; its
    // result counts because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

bool DeviceMemory::Load(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint32_t index = 0;
    std::array<uint8_t, PAGE> page;
    // A record cut short at the end is dropped. Pages already in memory stay unless the file has
    // the same index.
    while (std::fread(&index, sizeof(index), 1, f) == 1 && std::fread(page.data(), 1, PAGE, f) == PAGE)
        m_pages[index] = page;
    std::fclose(f);
    return true;
}
