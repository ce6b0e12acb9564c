// The core's file reader, file writer and file lengths on Linux. A job's files are locked
// as the Windows side shares them: a file only read is held with an exclusive advisory
// lock, or with a shared one when the host lets other readers in; a file a read-back fills
// is held exclusively. Other processes of this library respect those locks; an opening
// that meets one fails with EWOULDBLOCK, as a sharing violation fails on Windows.
#pragma once
#include "core/file_lengths.h"
#include "core/file_reader.h"
#include "core/file_writer.h"
#include "linux/owned_fd.h"

namespace linuxside {

class PosixFileReader : public core::FileReader {
public:
    bool OpenForReading(const std::string& path, bool shareReads) override;
    bool IsOpen() const override { return static_cast<bool>(m_fd); }
    uint64_t Length() const override;
    uint32_t Read(uint8_t* buffer, uint32_t length) override;
    void Close() override { m_fd.Reset(); }
    uint32_t error() const override { return m_error; }
    std::string FileNameOf(const std::string& path) const override;

private:
    OwnedFd m_fd;
    uint32_t m_error = 0;  // errno of the last failed call since the opening
};

class PosixFileWriter : public core::FileWriter {
public:
    void CreateForWriting(const std::string& path) override;
    uint32_t Write(const uint8_t* data, uint32_t length) override;
    void Close() override { m_fd.Reset(); }
    uint32_t error() const override { return m_error; }

private:
    OwnedFd m_fd;
    uint32_t m_error = 0;
};

class PosixFileLengths : public core::FileLengths {
public:
    uint64_t LengthOf(const std::string& path) const override;
};

}  // namespace linuxside
