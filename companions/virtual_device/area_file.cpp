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
    std::fclose(m_file);
    m_file = nullptr;
    if (m_removeAtEnd)
        std::remove(m_path.c_str());
}

bool AreaFile::Open(const std::string& path, bool removeAtEnd)
{
    Close();
    m_path = path;
    m_removeAtEnd = removeAtEnd;
    m_file = std::fopen(path.c_str(), "r+b");
    if (!m_file)
        m_file = std::fopen(path.c_str(), "w+b");
    return m_file != nullptr;
}

uint64_t AreaFile::Size()
{
    if (!m_file || Seek64(m_file, 0, SEEK_END) != 0)
        return 0;
    return static_cast<uint64_t>(Tell64(m_file));
}

void AreaFile::Read(uint64_t offset, uint8_t* out, uint32_t length)
{
    std::memset(out, 0xFF, length);
    uint64_t size = Size();
    if (offset >= size)
        return;
    uint64_t available = size - offset;
    uint32_t n = available < length ? static_cast<uint32_t>(available) : length;
    if (Seek64(m_file, static_cast<int64_t>(offset), SEEK_SET) == 0)
        std::fread(out, 1, n, m_file);
}

void AreaFile::Write(uint64_t offset, const uint8_t* data, uint32_t length)
{
    uint64_t size = Size();
    if (!m_file)
        return;
    uint8_t fill[4096];
    std::memset(fill, 0xFF, sizeof(fill));
    while (size < offset) {
        uint64_t gap = offset - size;
        size_t n = gap < sizeof(fill) ? static_cast<size_t>(gap) : sizeof(fill);
        std::fwrite(fill, 1, n, m_file);
        size += n;
    }
    if (Seek64(m_file, static_cast<int64_t>(offset), SEEK_SET) == 0)
        std::fwrite(data, 1, length, m_file);
    std::fflush(m_file);
}

void AreaFile::Erase()
{
    if (!m_file)
        return;
    std::fclose(m_file);
    m_file = std::fopen(m_path.c_str(), "w+b");
}
