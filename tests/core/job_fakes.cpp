#include "job_fakes.h"

#include <algorithm>
#include <cstring>

#include "core/storage_units.h"

Bytes Pattern(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

bool MemoryFiles::OpenForReading(const std::string& path, bool shareReads)
{
    Close();
    m_error = 0;
    if (path.empty())
        return false;
    if (!files.count(path)) {
        m_error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    opened.push_back("r " + path);
    sharedReads = shareReads;
    m_path = path;
    m_writing = false;
    m_position = 0;
    return true;
}

void MemoryFiles::CreateForWriting(const std::string& path)
{
    Close();
    m_error = 0;
    if (path.empty())
        return;
    if (unwritable.count(path)) {
        m_error = ERROR_ACCESS_DENIED;
        return;
    }
    opened.push_back("w " + path);
    files[path].clear();
    m_path = path;
    m_writing = true;
    m_position = 0;
}

uint64_t MemoryFiles::Length() const { return IsOpen() ? files.at(m_path).size() : 0; }

uint32_t MemoryFiles::Read(uint8_t* buffer, uint32_t length)
{
    if (!IsOpen() || m_writing)
        return 0;
    if (readFailsAt && m_position + length > *readFailsAt) {
        m_error = ERROR_READ_FAULT;
        return 0;
    }
    const Bytes& file = files.at(m_path);
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, file.size() - m_position));
    std::memcpy(buffer, file.data() + m_position, n);
    m_position += n;
    return n;
}

uint32_t MemoryFiles::Write(const uint8_t* data, uint32_t length)
{
    if (!IsOpen() || !m_writing)
        return 0;
    Bytes& file = files.at(m_path);
    file.insert(file.end(), data, data + length);
    return length;
}

std::string MemoryFiles::FileNameOf(const std::string& path) const
{
    const size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint64_t MemoryFiles::LengthOf(const std::string& path) const
{
    const auto found = files.find(path);
    return found == files.end() ? 0 : found->second.size();
}

core::DiskOpening MemoryDisk::Open(const std::string& asked)
{
    ++openings;
    if (refusedOpenings > 0) {
        --refusedOpenings;
        return {false, ERROR_NOT_READY};
    }
    if (asked != name)
        return {false, ERROR_FILE_NOT_FOUND};
    open = true;
    return {true, 0};
}

void MemoryDisk::Close()
{
    ++closes;
    open = false;
}

bool MemoryDisk::ReadSectors(uint32_t lba, uint32_t count, uint8_t* buffer)
{
    const uint64_t offset = uint64_t{lba} * core::SECTOR_SIZE;
    const uint64_t length = uint64_t{count} * core::SECTOR_SIZE;
    if (!open || m_reads++ == failReadAt || offset + length > data.size())
        return false;
    std::memcpy(buffer, data.data() + offset, length);
    if (corruptAt && *corruptAt >= offset && *corruptAt < offset + length)
        buffer[*corruptAt - offset] ^= 0xFF;
    return true;
}

bool MemoryDisk::WriteSectors(uint32_t lba, uint32_t count, uint8_t* buffer)
{
    const uint64_t offset = uint64_t{lba} * core::SECTOR_SIZE;
    const uint64_t length = uint64_t{count} * core::SECTOR_SIZE;
    if (!open || m_writes++ == failWriteAt || offset + length > data.size())
        return false;
    std::memcpy(data.data() + offset, buffer, length);
    return true;
}

std::optional<uint32_t> MemoryDisk::Size()
{
    if (!open || !sizeKnown)
        return std::nullopt;
    return reportedSize ? *reportedSize : static_cast<uint32_t>(data.size());
}

void RecordingNotifier::End(const core::JobEnd& ending)
{
    end = ending;
    std::string line = "end ";
    line += ending.succeeded ? "ok" : ending.cancelled ? "cancel" : "fail";
    line += ' ';
    line += ending.text ? ending.text : "(none)";
    if (ending.notice)
        line += " [notice " + std::string(ending.notice) + "]";
    if (ending.early)
        line += " [early]";
    Record(line);
}

std::vector<std::string> RecordingNotifier::Only(const std::string& prefix) const
{
    std::vector<std::string> lines;
    for (const std::string& line : events)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}

void RecordingNotifier::Record(const std::string& line)
{
    events.push_back(line);
    if (onEvent)
        onEvent(line);
}
