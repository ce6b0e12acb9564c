/*
 * Builds the surroundings of a device job and turns what the job did into text that tests can
 * compare. The constructor attaches the virtual device and the clock to the DLL's module before
 * any job starts, and puts the boot and writer files into the DLL's folders. Jobs run through the
 * Write methods; their posted messages collect in one log for the life of the object. The free
 * functions at the end turn command records and messages into short strings.
 */
#include "device_job_env.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "harness/temp_dir.h"

namespace {

// The pointer leads into the JobArgs' own string and lasts no longer than that object, which
// therefore has to outlive the call that uses it.
char* Arg(const std::optional<std::string>& value) { return value ? const_cast<char*>(value->c_str()) : nullptr; }

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%X", static_cast<unsigned>(value));
    return text;
}

// Command bytes that do not start with 06 give "other", and an unknown command or link number
// keeps its value in hex, so a surprise shows up in a trace instead of vanishing.
std::string Word(const CommandRecord& record)
{
    const uint8_t* cdb = record.cdb;
    if (cdb[0] != 0x06)
        return "other";
    // The top byte is cast before the shift because a byte is promoted to a signed int, where 0xFF
    // << 24 does not fit. Bytes 00 A0 E7 FF give "addr FFE7A000".
    uint32_t param = cdb[2] | cdb[3] << 8 | cdb[4] << 16 | static_cast<uint32_t>(cdb[5]) << 24;
    switch (cdb[1]) {
    case 0x51: {
        static const char* const links[] = {"link 0", "probe", "release", "check", "end"};
        return cdb[2] < 5 ? links[cdb[2]] : "link " + Hex(cdb[2]);
    }
    case 0x53: return "erase";
    case 0x55: return "addr " + Hex(param);
    case 0x56: return "erase?";
    case 0x60: return "run";
    case 0x62: return "area " + Hex(cdb[2]);
    case 0x71: return "read";
    case 0x72: return "write";
    default: return "cmd " + Hex(cdb[1]);
    }
}

}  // namespace

DeviceJobEnv::DeviceJobEnv() : m_dir(NewTempDir("devicejob"))
{
    EXPECT_TRUE(device.Attach(dll.module()));
    EXPECT_TRUE(clock.Attach(dll.module()));
    EXPECT_TRUE(boxes.active());
    EXPECT_TRUE(posts.active());
    device.SetVolume('E', VolumeKind::Device);
    device.SetAwayRounds(2);  // the restarted device is back on the third look
    boot = PatternBytes(BOOT_SIZE, 1);
    writer = PatternBytes(WRITER_SIZE, 2);
    CreateDirectoryA((dll.folder() + "UsbUbp").c_str(), nullptr);
    CreateDirectoryA((dll.folder() + "ImageWriter").c_str(), nullptr);
    EXPECT_TRUE(WriteFileBytes(dll.folder() + "UsbUbp\\boot.bin", boot));
    EXPECT_TRUE(WriteFileBytes(dll.folder() + "ImageWriter\\writer.bin", writer));
}

DeviceJobEnv::~DeviceJobEnv()
{
    // The boxes come first: a job waiting in a dialog could not finish, and the join below would
    // wait for a cancel that waits for that job.
    watcher.AnswerAllBoxes(IDOK);
    if (m_canceller.joinable())
        m_canceller.join();
    dll.CancelDownload();
}

int DeviceJobEnv::Write(const JobArgs& a, int modal)
{
    return dll.Write(a.flags, Arg(a.ubp), Arg(a.writer), Arg(a.image1), a.sectors1, Arg(a.image2), a.sectors2,
                     a.sysDiskBase, host.hwnd(), a.mode, a.diskOffset, a.ubpAddress, modal);
}

// This entry point has no system disk base, so a.sysDiskBase has no effect here.
int DeviceJobEnv::WriteSysDiskOnly(const JobArgs& a, int modal)
{
    return dll.WriteSysDiskOnly(a.flags, Arg(a.ubp), Arg(a.writer), Arg(a.image1), a.sectors1, Arg(a.image2),
                                a.sectors2, host.hwnd(), a.mode, a.diskOffset, a.ubpAddress, modal);
}

std::vector<StatusMessage> DeviceJobEnv::RunModeless(const JobArgs& args)
{
    // The log also holds the messages of earlier jobs; this mark lets the result begin with those
    // of this one.
    size_t before = posts.statuses().size();
    EXPECT_EQ(Write(args, 0), 1);
    EXPECT_TRUE(host.WaitForFinal(30000, 50)) << Describe(host.messages());
    // After its last message a job may still show its success box: let it end, as a
    // host that cancels a finished job does.
    dll.CancelDownload();
    std::vector<StatusMessage> all = posts.statuses();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
}

std::string DeviceJobEnv::File(const std::string& name, const std::vector<uint8_t>& bytes)
{
    EXPECT_TRUE(WriteFileBytes(Path(name), bytes));
    return Path(name);
}

// The event shows that the thread has started, and the handle is closed after that. CancelResult
// must be called before a second cancel, since assigning to a std::thread that is still joinable
// ends the program.
void DeviceJobEnv::CancelFromOtherThread()
{
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_canceller = std::thread([this, started] {
        SetEvent(started);
        m_cancelResult = dll.CancelDownload();
    });
    WaitForSingleObject(started, INFINITE);
    CloseHandle(started);
    Sleep(100);  // real time: CancelDownload sets the request before it waits
}

DWORD DeviceJobEnv::CancelResult()
{
    // The join comes before the read, because the other thread writes m_cancelResult. Without an
    // earlier cancel the value is still 0xFFFFFFFF.
    if (m_canceller.joinable())
        m_canceller.join();
    return m_cancelResult;
}

std::vector<std::string> Trace(const std::vector<CommandRecord>& commands)
{
    std::vector<std::string> words;
    for (const CommandRecord& record : commands)
        words.push_back(Word(record));
    return words;
}

std::vector<std::string> TraceFrom(const std::vector<std::string>& trace, const std::string& from)
{
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i] == from)
            return {trace.begin() + static_cast<std::ptrdiff_t>(i), trace.end()};
    return {};
}

std::string Join(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : ", ") + word;
    return text;
}

std::vector<std::string> Lines(const std::vector<StatusMessage>& messages)
{
    std::vector<std::string> lines;
    for (const StatusMessage& m : messages)
        lines.push_back(m.text + "|" + std::to_string(m.code));
    return lines;
}

// Progress codes are zero or more, so the sign alone picks out the final messages.
std::vector<std::string> Finals(const std::vector<StatusMessage>& messages)
{
    std::vector<std::string> lines;
    for (const StatusMessage& m : messages)
        if (m.code < 0)
            lines.push_back(m.text + "|" + std::to_string(m.code));
    return lines;
}

std::vector<LPARAM> CodesOf(const std::vector<StatusMessage>& messages, const std::string& text)
{
    std::vector<LPARAM> codes;
    for (const StatusMessage& m : messages)
        if (m.text == text)
            codes.push_back(m.code);
    return codes;
}
