// C_JobFile: the host-side file of one transfer: an image read from, or an upload file
// written to; the core's file reader and file writer on Windows' files, one handle for
// both, so that creating the output closes the file the length came from. Not copyable:
// its handle's owner closes the file once.
#pragma once
#include <windows.h>

#include "core/file_lengths.h"
#include "core/file_reader.h"
#include "core/file_writer.h"
#include "framework/handle.h"

class C_JobFile final : public core::FileReader, public core::FileWriter {
public:
    C_JobFile() = default;

    bool OpenForReading(const std::string& path, bool shareReads) override;
    void CreateForWriting(const std::string& path) override;
    bool IsOpen() const override { return static_cast<bool>(m_hFile); }
    uint64_t Length() const override;
    uint32_t Read(uint8_t* buffer, uint32_t length) override;
    uint32_t Write(const uint8_t* data, uint32_t length) override;
    void Close() override;
    // The Windows error code of this file's last failed call; 0 when none failed.
    uint32_t error() const override { return m_nError; }
    // Split double-byte aware: a trail byte 0x5C is no folder separator.
    std::string FileNameOf(const std::string& path) const override;

private:
    // Keeps the calling thread's error code of a call that just failed.
    void KeepError() { m_nError = GetLastError(); }

    CHandle m_hFile;
    DWORD m_nError = 0;
};

// The whole length of the file at `path`, 0 when it cannot be opened (whoever writes it
// then finds that out). Others may read the file meanwhile.
unsigned long long MeasureFile(const char* path);

// The lengths a plan is made from, measured with MeasureFile.
class C_MeasuredFiles : public core::FileLengths {
public:
    uint64_t LengthOf(const std::string& path) const override { return MeasureFile(path.c_str()); }
};
