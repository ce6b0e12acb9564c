#include "device_runs.h"

#include <ntddscsi.h>
#include <winioctl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "TolvaWriter.h"
#include "framework/handle.h"
#include "reference_loop.h"

namespace {

constexpr DWORD BLOCK = 4096;
constexpr DWORD UNIT = 2048;  // one block command's data
constexpr size_t BUFFER_ALIGNMENT = 64;
constexpr DWORD SECTOR = 512;
constexpr BYTE VENDOR_OPCODE = 0x06;
constexpr BYTE CMD_LINK = 0x51;
constexpr BYTE CMD_SET_ADDRESS = 0x55;
constexpr BYTE CMD_SELECT_AREA = 0x62;
constexpr BYTE CMD_READ_BLOCK = 0x71;
constexpr BYTE CMD_WRITE_BLOCK = 0x72;
constexpr BYTE LINK_CHECK = 3;
constexpr BYTE LINK_END = 4;
constexpr BYTE SYSTEM_AREA = 1;
constexpr char DEVICE_VOLUME[] = "\\\\?\\E:";
constexpr int UBP_ADDRESS = static_cast<int>(0xFFE7A000);
constexpr ULONG TIMEOUT_SECONDS = 100;
// A request counts as timed out from this much before its whole time-out, as in the job.
constexpr DWORD TIMEOUT_MARGIN_MS = 100;

struct Texts {
    const char* waiting;  // with the file's name where the job names it
    const char* transfer;
    const char* success;
};

Texts TextsOf(int mode)
{
    switch (mode) {
    case MODE_WRITE:
        return {"Wait USB device to download %s ...", "Downloading ...", "Write success."};
    case MODE_VERIFY:
        return {"Wait USB device to verify %s ...", "Verifying ...", "Verify success."};
    default:
        return {"Wait USB device to upload ...", "Uploading ...", "Upload success."};
    }
}

DWORD FileBytes(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0;
}

const char* NameOf(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// The requests the channel sends: a buffered one with an 8-byte answer, and a direct
// one for each 2048-byte unit of a block.
struct ShortRecord {
    SCSI_PASS_THROUGH header;
    ULONG filler;
    UCHAR sense[32];
    UCHAR data[8];
};
struct DirectRecord {
    SCSI_PASS_THROUGH_DIRECT header;
    ULONG filler;
    UCHAR sense[32];
};
static_assert(offsetof(ShortRecord, data) == 80 && sizeof(DirectRecord) == 80, "the channel's record layout");

template <typename Header> void Fill(Header& h, BYTE command, DWORD param, UCHAR direction, ULONG length)
{
    h.Length = sizeof(Header);
    h.TargetId = 1;
    h.CdbLength = 10;
    h.SenseInfoLength = 32;
    h.DataIn = direction;
    h.DataTransferLength = length;
    h.TimeOutValue = TIMEOUT_SECONDS;
    h.SenseInfoOffset = 48;
    h.Cdb[0] = VENDOR_OPCODE;
    h.Cdb[1] = command;
    for (int i = 0; i < 4; ++i)
        h.Cdb[2 + i] = static_cast<BYTE>(param >> (8 * i));
}

class DeviceLoop : public ReferenceLoop {
public:
    DeviceLoop(const DllProbes& probes, HWND host, bool progressOnChange, int mode, const std::string& image,
               const std::string& upload)
        : ReferenceLoop(probes, host, progressOnChange),
          m_mode(mode),
          m_texts(TextsOf(mode)),
          m_image(image),
          m_upload(upload)
    {
    }
    ~DeviceLoop() override { Wait(); }

private:
    void Run() override
    {
        bool ok = OpenFiles();
        char waiting[512];
        std::snprintf(waiting, sizeof(waiting), m_texts.waiting, NameOf(m_image));
        PostProgress(waiting, 0, m_total);
        m_volume = probes().CreateFile(DEVICE_VOLUME, GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
        ok = ok && m_volume != INVALID_HANDLE_VALUE;
        PostProgress(m_texts.transfer, 0, m_total);
        ok = ok && Short(CMD_SET_ADDRESS, 0) && Short(CMD_SELECT_AREA, SYSTEM_AREA) && Short(CMD_LINK, LINK_CHECK);
        // Its blocks land right behind the job's in the area, by their addresses: the area's
        // base is the device's, which both sides share. Pages that the other side had just
        // written would take this side's writes without the cost of dirtying them.
        const DWORD behindJob = m_total / SECTOR;
        for (DWORD done = 0; ok && done < m_total;) {
            DWORD length = m_total - done < BLOCK ? m_total - done : BLOCK;
            ok = MoveBlock(behindJob + done / SECTOR, length);
            done += length;
            PostProgress(m_texts.transfer, done, m_total);
        }
        ok = m_volume != INVALID_HANDLE_VALUE && Short(CMD_LINK, LINK_END) && ok;
        CloseFiles();
        Post(ok ? m_texts.success : "reference loop failed", ok ? STATUS_SUCCEEDED : STATUS_FAILED);
    }

    bool OpenFiles()
    {
        m_file.Reset(OpenForReading(m_image));
        m_total = FileBytes(m_image);
        if (m_mode == MODE_UPLOAD)
            m_file.Reset(CreateForWriting(m_upload));
        return m_file && m_total > 0;
    }

    void CloseFiles()
    {
        m_file.Reset();
        if (m_volume != INVALID_HANDLE_VALUE)
            probes().Close(m_volume);
        m_volume = INVALID_HANDLE_VALUE;
    }

    bool MoveBlock(DWORD sector, DWORD length)
    {
        DWORD got = 0;
        if (m_mode != MODE_UPLOAD && (!ReadFile(m_file.Get(), m_fromFile, length, &got, nullptr) || got != length))
            return false;
        if (!Short(CMD_SET_ADDRESS, sector))
            return false;
        const bool write = m_mode == MODE_WRITE;
        BYTE* data = write ? m_fromFile : m_fromDevice;
        for (DWORD unit = 0; unit < length; unit += UNIT)
            if (!Unit(write, data + unit))
                return false;
        if (m_mode == MODE_VERIFY)
            return std::memcmp(m_fromFile, m_fromDevice, length) == 0;
        if (m_mode == MODE_UPLOAD)
            return WriteFile(m_file.Get(), m_fromDevice, length, &got, nullptr) && got == length;
        return true;
    }

    bool Short(BYTE command, DWORD param)
    {
        ShortRecord r = {};
        Fill(r.header, command, param, SCSI_IOCTL_DATA_IN, sizeof(r.data));
        r.header.DataBufferOffset = offsetof(ShortRecord, data);
        const DWORD started = probes().Ticks();
        return probes().Control(m_volume, IOCTL_SCSI_PASS_THROUGH, &r, sizeof(SCSI_PASS_THROUGH), &r, sizeof(r)) &&
               InTime(started) && r.header.ScsiStatus == 0;
    }

    bool Unit(bool write, BYTE* data)
    {
        DirectRecord r = {};
        Fill(r.header, write ? CMD_WRITE_BLOCK : CMD_READ_BLOCK, UNIT, write ? SCSI_IOCTL_DATA_OUT : SCSI_IOCTL_DATA_IN,
             UNIT);
        r.header.DataBuffer = data;
        const DWORD started = probes().Ticks();
        return probes().Control(m_volume, IOCTL_SCSI_PASS_THROUGH_DIRECT, &r, sizeof(r), &r, sizeof(r)) &&
               InTime(started) && r.header.ScsiStatus == 0 && r.header.DataTransferLength == UNIT;
    }

    // Every request is timed by the clock, since a record alone may report a request
    // that ran out its time-out as a success.
    bool InTime(DWORD started) const
    {
        return probes().Ticks() - started < TIMEOUT_SECONDS * 1000 - TIMEOUT_MARGIN_MS;
    }

    const int m_mode;
    const Texts m_texts;
    const std::string m_image;
    const std::string m_upload;
    DWORD m_total = 0;
    CHandle m_file;
    // Owned, and closed through the DLL's own CloseHandle entry, where the virtual device
    // stands in: no owner of ours could close it.
    HANDLE m_volume = INVALID_HANDLE_VALUE;
    // Heap blocks aligned to 64 bytes, as the job's own, so that the copies into and out
    // of them (the kernel's, the C library's) meet the same kind of memory on both sides.
    static BYTE* Aligned(BYTE* storage)
    {
        return storage + ((BUFFER_ALIGNMENT - reinterpret_cast<uintptr_t>(storage) % BUFFER_ALIGNMENT) %
                          BUFFER_ALIGNMENT);
    }
    std::unique_ptr<BYTE[]> m_fileStorage{new BYTE[BLOCK + BUFFER_ALIGNMENT]()};
    std::unique_ptr<BYTE[]> m_deviceStorage{new BYTE[BLOCK + BUFFER_ALIGNMENT]()};
    BYTE* const m_fromFile = Aligned(m_fileStorage.get());
    BYTE* const m_fromDevice = Aligned(m_deviceStorage.get());
};

bool StartDeviceJob(Rig& rig, int mode, const std::string& image, const std::string& upload)
{
    char* ubp = const_cast<char*>(mode == MODE_UPLOAD ? upload.c_str() : "boot.bin");
    const int sectors = static_cast<int>(FileBytes(image) / SECTOR);
    // Modeless, the call answers 1 whatever happens: a refusal, too, ends in a post.
    rig.dll().Write(1, ubp, const_cast<char*>("writer.bin"), image.c_str(), sectors, nullptr, 0, 0, rig.host(), mode,
                    0, UBP_ADDRESS, 0);
    return true;
}

}  // namespace

RunFigures DeviceJob(Rig& rig, int mode, const std::string& image, const std::string& upload)
{
    if (mode == MODE_WRITE)
        rig.device().SetState(DeviceState::Loader);
    RunFigures run = rig.Measure([&] { return StartDeviceJob(rig, mode, image, upload); });
    rig.dll().CancelDownload();  // waits for the worker's end
    return run;
}

std::pair<RunFigures, RunFigures> DeviceJobBesideFairCeiling(Rig& rig, const DevicePair& pair)
{
    // A write starts by loading the device, which then restarts: no other handle on it
    // may be open by then, so the write goes first (and hands its first turn over well
    // past its loader files, see lockstep.h).
    const bool jobFirst = pair.jobFirst || pair.mode == MODE_WRITE;
    if (pair.mode == MODE_WRITE)
        rig.device().SetState(DeviceState::Loader);
    else if (rig.device().state() != DeviceState::Running)
        rig.device().SetState(DeviceState::Running);
    DeviceLoop loop(rig.probes(), rig.host(), pair.progressOnChange, pair.mode, pair.fairImage, pair.fairUpload);
    const auto job = [&] { return StartDeviceJob(rig, pair.mode, pair.image, pair.upload); };
    const auto fair = [&] { return loop.Start(); };
    std::pair<RunFigures, RunFigures> runs =
        jobFirst ? rig.MeasureInLockstep(job, fair, pair.step) : rig.MeasureInLockstep(fair, job, pair.step);
    rig.dll().CancelDownload();  // waits for the worker's end
    loop.Wait();
    if (!jobFirst)
        std::swap(runs.first, runs.second);
    return runs;
}
