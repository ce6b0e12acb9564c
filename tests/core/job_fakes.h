// The host side of a job held in memory: files by name, a disk of bytes, a clock whose
// waits a test can act on, and a notifier that records what the job told, in order, as
// text.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/disk.h"
#include "core/file_lengths.h"
#include "core/file_reader.h"
#include "core/file_writer.h"
#include "core/notifier.h"
#include "model_transport.h"

// A clock whose waits a test can act on.
class HookedClock : public TestClock {
public:
    void Wait(uint32_t milliseconds) override
    {
        TestClock::Wait(milliseconds);
        if (onWait)
            onWait(milliseconds);
    }
    std::function<void(uint32_t)> onWait;
};

// The system's codes the fakes fail with, as Windows gives them.
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_READ_FAULT = 30;
constexpr uint32_t ERROR_NOT_READY = 21;

Bytes Pattern(size_t length, uint8_t seed);

// Files by path, read and written whole; one open file at a time, as the Windows side
// has (creating the output closes the file the length came from).
class MemoryFiles : public core::FileReader, public core::FileWriter, public core::FileLengths {
public:
    std::map<std::string, Bytes> files;
    std::set<std::string> unwritable;  // creating these fails
    std::optional<uint32_t> readFailsAt;  // a read that reaches this offset fails
    std::vector<std::string> opened;      // "r path" and "w path", in order

    bool OpenForReading(const std::string& path, bool shareReads) override;
    void CreateForWriting(const std::string& path) override;
    bool IsOpen() const override { return !m_path.empty(); }
    uint64_t Length() const override;
    uint32_t Read(uint8_t* buffer, uint32_t length) override;
    uint32_t Write(const uint8_t* data, uint32_t length) override;
    void Close() override { m_path.clear(); }
    uint32_t error() const override { return m_error; }
    std::string FileNameOf(const std::string& path) const override;
    uint64_t LengthOf(const std::string& path) const override;

    bool sharedReads = false;  // the last opening's

private:
    std::string m_path;  // the open file; empty: none
    bool m_writing = false;
    uint64_t m_position = 0;
    uint32_t m_error = 0;
};

// A disk of bytes that counts its openings and can be told to fail.
class MemoryDisk : public core::Disk {
public:
    explicit MemoryDisk(size_t bytes) : data(bytes, 0xD5) {}

    core::DiskOpening Open(const std::string& name) override;
    void Close() override;
    bool ReadSectors(uint32_t lba, uint32_t count, uint8_t* buffer) override;
    bool WriteSectors(uint32_t lba, uint32_t count, uint8_t* buffer) override;
    std::optional<uint32_t> Size() override;

    Bytes data;
    std::string name;            // the name each opening must be given
    int refusedOpenings = 0;     // this many openings fail, with ERROR_NOT_READY
    bool sizeKnown = true;
    std::optional<uint32_t> reportedSize;  // the size it claims; its bytes when none
    int failWriteAt = -1;        // the write with this index (from 0) fails
    int failReadAt = -1;         // the read with this index fails
    std::optional<uint32_t> corruptAt;  // reading back this byte of the disk gives it changed
    int openings = 0;
    int closes = 0;
    bool open = false;

private:
    int m_writes = 0;
    int m_reads = 0;
};

// Every call of the notifier as one line: "caption X", "status X", "progress D/T",
// "done T", "failure X", "end ok|fail|cancel X [notice N] [early]". `onEvent` sees each
// line as it is recorded (a test sets the cancel request there).
class RecordingNotifier : public core::Notifier {
public:
    void Caption(const char* text) override { Record("caption " + std::string(text)); }
    void Status(const char* text) override { Record("status " + std::string(text)); }
    void Progress(uint32_t done, uint32_t total) override
    {
        Record("progress " + std::to_string(done) + "/" + std::to_string(total));
    }
    void FileDone(uint32_t total) override { Record("done " + std::to_string(total)); }
    void Failure(const char* text) override { Record("failure " + std::string(text)); }
    void End(const core::JobEnd& end) override;

    // The lines that start with `prefix`.
    std::vector<std::string> Only(const std::string& prefix) const;

    std::vector<std::string> events;
    std::optional<core::JobEnd> end;
    std::function<void(const std::string&)> onEvent;

private:
    void Record(const std::string& line);
};
