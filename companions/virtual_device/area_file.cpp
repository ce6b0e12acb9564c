/*
 * Serves reads and writes at any offset from one stdio stream, tracking the stream's position and
 * the file's size itself. Read and Write go through SeekFor, which seeks only when the offset or
 * the direction changes, and then advance m_position by the bytes really moved. Whoever replaces
 * the stream must call Reopened, as Open and Erase do, or both values would still describe the old
 * one.
 */
#include "area_file.h"

#include <cstring>

namespace {

// 64-bit file positions: the Windows C runtime's own calls, POSIX's elsewhere.
int Seek64(FILE* file, int64_t offset, int whence)
{
#ifdef _WIN32
    return _fseeki64(file, offset, whence);
#else
    return fseeko(file, static_cast<off_t>(offset), whence);
#endif
}

int64_t Tell64(FILE* file)
{
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<int64_t>(ftello(file));
#endif
}

}  // namespace

AreaFile::~AreaFile()
{
    Close();
}

void AreaFile::Close()
{
    if (!m_file)
        return;
    // Closed before the removal, as Windows does not delete a file that this stream still holds
    // open.
    std::fclose(m_file);
    m_file = nullptr;
    if (m_removeAtEnd)
        std::remove(m_path.c_str());
}

bool AreaFile::Open(const std::string& path, bool removeAtEnd)
{
    // Must come before the two assignments below, since Close uses the old path and flag to remove
    // the previous file.
    Close();
    m_path = path;
    m_removeAtEnd = removeAtEnd;
    // Tried first because it keeps the contents; "w+b" would empty an existing file.
    m_file = std::fopen(path.c_str(), "r+b");
    if (!m_file)
        m_file = std::fopen(path.c_str(), "w+b");
    Reopened();
    return m_file != nullptr;
}

void AreaFile::Reopened()
{
    m_size = 0;
    m_position = UNKNOWN;
    if (m_file && Seek64(m_file, 0, SEEK_END) == 0)
        m_size = static_cast<uint64_t>(Tell64(m_file));
}

// The C library wants a seek between a read and a write; a sequential run of one kind
// goes on where the last access ended.
bool AreaFile::SeekFor(uint64_t offset, bool write)
{
    if (m_position == offset && m_writing == write)
        return true;
    m_writing = write;
    // After a failed seek the position counts as unknown, so the next access seeks again.
    m_position = Seek64(m_file, static_cast<int64_t>(offset), SEEK_SET) == 0 ? offset : UNKNOWN;
    return m_position == offset;
}

void AreaFile::Read(uint64_t offset, uint8_t* out, uint32_t length)
{
    // Filled first, so whatever is not read stays 0xFF: with a size of 100, a read of 20 bytes at
    // 90 takes 10 from the file.
    std::memset(out, 0xFF, length);
    if (!m_file || offset >= m_size)
        return;
    uint64_t available = m_size - offset;
    uint32_t n = available < length ? static_cast<uint32_t>(available) : length;
    if (SeekFor(offset, false))
        m_position += std::fread(out, 1, n, m_file);
}

void AreaFile::Write(uint64_t offset, const uint8_t* data, uint32_t length)
{
    if (!m_file)
        return;
    if (m_size < offset && SeekFor(m_size, true)) {
        uint8_t fill[4096];
        std::memset(fill, 0xFF, sizeof(fill));
        // A size of 10 and an offset of 10000 leave a gap of 9990 bytes, written as 4096 + 4096 +
        // 1798.
        while (m_position < offset) {
            uint64_t gap = offset - m_position;
            size_t n = gap < sizeof(fill) ? static_cast<size_t>(gap) : sizeof(fill);
            size_t put = std::fwrite(fill, 1, n, m_file);
            m_position += put;
            if (put < n)
                break;  // a full disk: the write below reports nothing either
        }
        m_size = m_position;
    }
    if (!SeekFor(offset, true))
        return;
    m_position += std::fwrite(data, 1, length, m_file);
    // The size only grows here: overwriting bytes in the middle must not shorten it.
    if (m_position > m_size)
        m_size = m_position;
}

void AreaFile::Erase()
{
    if (!m_file)
        return;
    std::fclose(m_file);
    m_file = std::fopen(m_path.c_str(), "w+b");
    Reopened();
}
