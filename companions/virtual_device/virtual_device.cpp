#include "virtual_device.h"

#include <ntddscsi.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "command_log.h"
#include "framework/lock.h"
#include "import_patch.h"
#include "tolva_model.h"
#include "volume_table.h"

namespace {

using CreateFileFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using DeviceIoControlFn = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);

// GetProcAddress reads kernel32's export table, which a change to some module's import table
// leaves alone, so a hook can call the result without coming back into itself.
template <typename Fn> Fn Kernel32(const char* name)
{
    return reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
}

// Also used for the direct structure: the two have one size, since they differ only in an offset
// or a pointer of the same width.
constexpr DWORD HEADER_LENGTH = sizeof(SCSI_PASS_THROUGH);
constexpr DWORD SYSTEM_BUFFER_MAX = 65536;  // larger buffered requests are refused
constexpr BYTE BUS_TYPE_SATA = 11;
constexpr DWORD DESCRIPTOR_FULL_SIZE = 600;

// "\\?\X:" -> 'X' (upper case), or 0 for any other path.
char VolumeLetter(LPCSTR path)
{
    // Only the bare volume with its colon passes: a trailing backslash or a file name makes the
    // path longer than six characters and gives 0.
    if (!path || std::strlen(path) != 6 || std::strncmp(path, "\\\\?\\", 4) != 0 || path[5] != ':')
        return 0;
    char letter = path[4];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

DWORD WindowsError(ModelError error)
{
    switch (error) {
    case ModelError::IoDevice:
        return ERROR_IO_DEVICE;
    case ModelError::NotConnected:
        return ERROR_DEVICE_NOT_CONNECTED;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

std::string TempAreaPath(int area)
{
    static LONG counter = 0;
    char base[MAX_PATH] = {};
    GetTempPathA(sizeof(base), base);
    char path[MAX_PATH] = {};
    // The process id and the atomic counter keep the names apart between processes and between
    // devices of one process: the first device's areas get counters 1 and 2. The temp path already
    // ends in a backslash.
    std::snprintf(path, sizeof(path), "%stolva-vd-%lu-%ld-area%d.bin", base, GetCurrentProcessId(),
                  InterlockedIncrement(&counter), area);
    return path;
}

// Fixed-format sense data: response code 70h, the key in byte 2, 10 more bytes, the
// additional sense code and its qualifier in bytes 12 and 13.
constexpr uint8_t SENSE_FIXED_CURRENT = 0x70;
constexpr uint32_t SENSE_FIXED_LENGTH = 18;

// Puts an answer's sense data into the request's sense area (`offset` into `record`,
// room for *length bytes) and sets *length to the bytes put there. Returns the end of
// the sense data in the record, 0 when there is none.
DWORD PutSense(const ModelAnswer& answer, uint8_t* record, DWORD recordLength, DWORD offset, UCHAR* length)
{
    // Without sense data *length stays as the caller sent it. The offset check also keeps the
    // subtraction below from wrapping.
    if (!answer.sense || offset > recordLength)
        return 0;
    uint8_t sense[SENSE_FIXED_LENGTH] = {};
    sense[0] = SENSE_FIXED_CURRENT;
    sense[2] = answer.senseKey;
    // This byte counts the bytes that follow it: 18 - 8 = 10.
    sense[7] = SENSE_FIXED_LENGTH - 8;
    sense[12] = answer.asc;
    sense[13] = answer.ascq;
    // The tightest of three limits wins: with room for 32 bytes and 60 left in the record all 18
    // go in, while a *length of 8 cuts the data to 8.
    const DWORD n = std::min<DWORD>({SENSE_FIXED_LENGTH, *length, recordLength - offset});
    std::memcpy(record + offset, sense, n);
    *length = static_cast<UCHAR>(n);
    return offset + n;
}

}  // namespace

class VirtualDevice::Impl {
public:
    Impl() : m_systemBuffer(new uint8_t[SYSTEM_BUFFER_MAX])
    {
        // Both areas have a file from the start, so a device without a folder can store blocks;
        // UseFolder or SetAreaFile opens other files in their place.
        model.area(0).Open(TempAreaPath(0), true);
        model.area(1).Open(TempAreaPath(1), true);
    }

    static HANDLE WINAPI OnCreateFile(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    static BOOL WINAPI OnDeviceIoControl(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    static BOOL WINAPI OnCloseHandle(HANDLE);

    HANDLE Open(char letter, DWORD access, DWORD share, DWORD disposition, DWORD flags);
    BOOL Control(VolumeHandle& volume, DWORD code, void* in, DWORD inLength, void* out, DWORD outLength,
                 DWORD* returned);
    BOOL QueryProperty(VolumeHandle& volume, void* in, DWORD inLength, void* out, DWORD outLength,
                       DWORD* returned);
    BOOL Buffered(VolumeHandle& volume, void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned);
    BOOL Direct(VolumeHandle& volume, void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned);
    ModelAnswer Exchange(VolumeHandle& volume, const ModelRequest& request);
    void Record(const VolumeHandle& volume, const void* header, const ModelRequest& request, bool direct,
                DWORD inLength, DWORD outLength, const ModelAnswer& answer);

    mutable CCriticalSection lock;
    TolvaModel model;
    CommandLog log;
    VolumeTable volumes;
    std::vector<CommandRecord> commands;
    std::vector<OpenRecord> openCalls;
    // Property queries per letter, index 0 for A, refused ones included.
    int queries[26] = {};
    // The output length of each query that passed the checks, so there can be fewer entries here
    // than queries counted.
    std::vector<DWORD> queryLengths;
    bool recording = true;
    std::vector<std::unique_ptr<ImportPatch>> patches;

    CreateFileFn realCreateFile = Kernel32<CreateFileFn>("CreateFileA");
    DeviceIoControlFn realDeviceIoControl = Kernel32<DeviceIoControlFn>("DeviceIoControl");
    CloseHandleFn realCloseHandle = Kernel32<CloseHandleFn>("CloseHandle");

private:
    // One buffer serves all buffered requests; the lock held through a request keeps two of them
    // from sharing it.
    std::unique_ptr<uint8_t[]> m_systemBuffer;  // the request's copy, as the I/O manager keeps one
};

namespace {
// Atomic because the hooks read it before they hold any lock. The VirtualDevice constructed last
// takes it over.
std::atomic<VirtualDevice::Impl*> g_active{nullptr};
}

HANDLE WINAPI VirtualDevice::Impl::OnCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                                DWORD disposition, DWORD flags, HANDLE templateFile)
{
    Impl* self = g_active.load();
    char letter = VolumeLetter(path);
    if (!self || !letter)
        return Kernel32<CreateFileFn>("CreateFileA")(path, access, share, sa, disposition, flags, templateFile);
    if (!VolumeTable::IsVolumeLetter(letter)) {
        HANDLE h = self->realCreateFile(path, access, share, sa, disposition, flags, templateFile);
        CLock guard(self->lock);
        self->openCalls.push_back({letter, access, share, disposition, flags, h != INVALID_HANDLE_VALUE});
        return h;
    }
    CLock guard(self->lock);
    return self->Open(letter, access, share, disposition, flags);
}

HANDLE VirtualDevice::Impl::Open(char letter, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    VolumeKind kind = volumes.kind(letter);
    // OpenRound is asked only for a device letter, because each call uses up one round of the
    // absence: with two rounds set, two opens fail and the third succeeds.
    bool present = kind != VolumeKind::Absent && (kind != VolumeKind::Device || model.OpenRound());
    // Failed opens are recorded as well, so a host's polling for the device can be counted.
    openCalls.push_back({letter, access, share, disposition, flags, present});
    if (!present) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The handle carries the current generation. CMD_RUN raises the model's number, and from then
    // on Exchange and QueryProperty refuse the older handle.
    return volumes.Issue(letter, kind, model.generation());
}

BOOL WINAPI VirtualDevice::Impl::OnDeviceIoControl(HANDLE handle, DWORD code, LPVOID in, DWORD inLength, LPVOID out,
                                                   DWORD outLength, LPDWORD returned, LPOVERLAPPED overlapped)
{
    Impl* self = g_active.load();
    if (self) {
        CLock guard(self->lock);
        if (VolumeHandle* volume = self->volumes.Find(handle)) {
            if (!volume->open)
                return Fail(ERROR_INVALID_HANDLE);
            DWORD ignored = 0;
            return self->Control(*volume, code, in, inLength, out, outLength, returned ? returned : &ignored);
        }
    }
    return Kernel32<DeviceIoControlFn>("DeviceIoControl")(handle, code, in, inLength, out, outLength, returned,
                                                          overlapped);
}

BOOL WINAPI VirtualDevice::Impl::OnCloseHandle(HANDLE handle)
{
    Impl* self = g_active.load();
    if (self) {
        CLock guard(self->lock);
        if (self->volumes.Find(handle))
            return self->volumes.Close(handle) ? TRUE : Fail(ERROR_INVALID_HANDLE);
    }
    // Raw, not through an owner: this stands in for the caller's CloseHandle, so a handle
    // that is not ours reaches the real one as it came, and its result goes back as it is.
    return Kernel32<CloseHandleFn>("CloseHandle")(handle);
}

BOOL VirtualDevice::Impl::Control(VolumeHandle& volume, DWORD code, void* in, DWORD inLength, void* out,
                                  DWORD outLength, DWORD* returned)
{
    *returned = 0;
    // *returned is 0 from here on, so a refused request reports no bytes; the success paths set it
    // as their last step.
    switch (code) {
    case IOCTL_STORAGE_QUERY_PROPERTY:
        return QueryProperty(volume, in, inLength, out, outLength, returned);
    case IOCTL_SCSI_PASS_THROUGH:
        return Buffered(volume, in, inLength, out, outLength, returned);
    case IOCTL_SCSI_PASS_THROUGH_DIRECT:
        return Direct(volume, in, inLength, out, outLength, returned);
    default:
        return Fail(ERROR_INVALID_FUNCTION);
    }
}

BOOL VirtualDevice::Impl::QueryProperty(VolumeHandle& volume, void* in, DWORD inLength, void* out, DWORD outLength,
                                        DWORD* returned)
{
    // Counted before the checks, so refused queries count too. The index is in range because
    // handles are issued only for letters A to Z.
    ++queries[volume.drive - 'A'];
    // A handle from before the device left the bus or lost its letter gets no answer. Volumes of
    // other kinds have no such check.
    if (volume.kind == VolumeKind::Device &&
        (volume.generation != model.generation() || volumes.kind(volume.drive) != VolumeKind::Device))
        return Fail(ERROR_DEVICE_NOT_CONNECTED);
    // Eight bytes hold Version and Size, enough for a caller to learn the full length and ask
    // again with a larger buffer.
    if (!in || inLength < sizeof(STORAGE_PROPERTY_QUERY) || !out || outLength < 8)
        return Fail(ERROR_INVALID_PARAMETER);
    const auto* query = static_cast<const STORAGE_PROPERTY_QUERY*>(in);
    if (query->PropertyId != StorageDeviceProperty || query->QueryType != PropertyStandardQuery)
        return Fail(ERROR_INVALID_FUNCTION);
    queryLengths.push_back(outLength);
    // The descriptor with its identification strings is longer than the header; Size
    // tells the full length, as the storage stack does, whatever the buffer held.
    struct {
        STORAGE_DEVICE_DESCRIPTOR header;
        // Fills the structure up to 600 bytes, which is the Size reported even to a caller with
        // room for 8.
        char strings[DESCRIPTOR_FULL_SIZE - sizeof(STORAGE_DEVICE_DESCRIPTOR)];
    } descriptor = {};
    descriptor.header.Version = sizeof(descriptor.header);
    descriptor.header.Size = sizeof(descriptor);
    descriptor.header.RemovableMedia = volume.kind != VolumeKind::NonUsb;
    descriptor.header.BusType =
        volume.kind == VolumeKind::NonUsb ? static_cast<STORAGE_BUS_TYPE>(BUS_TYPE_SATA) : BusTypeUsb;
    // The identification strings, as a USB stick's firmware gives them (NUL-terminated).
    static const char kVendor[] = "Tolva";
    static const char kProduct[] = "Virtual Device";
    std::memcpy(descriptor.strings, kVendor, sizeof kVendor);
    std::memcpy(descriptor.strings + sizeof kVendor, kProduct, sizeof kProduct);
    descriptor.header.VendorIdOffset = sizeof(descriptor.header);
    // sizeof counts the closing zero, so the product string starts 6 bytes after the vendor string
    // and each ends properly.
    descriptor.header.ProductIdOffset = sizeof(descriptor.header) + sizeof kVendor;
    // A short buffer gets the front part and the call still succeeds.
    DWORD n = std::min<DWORD>(outLength, sizeof(descriptor));
    std::memcpy(out, &descriptor, n);
    *returned = n;
    return TRUE;
}

// Runs one vendor command on the volume: only the device's own, current handles reach
// the model; everything else refuses every vendor command.
ModelAnswer VirtualDevice::Impl::Exchange(VolumeHandle& volume, const ModelRequest& request)
{
    if (volume.kind != VolumeKind::Device)
        return {false, ModelError::InvalidFunction, 0, 0};
    // A device taken off its letter (or off the bus) is gone for the handles opened before.
    if (volume.generation != model.generation() || volumes.kind(volume.drive) != VolumeKind::Device)
        return {false, ModelError::NotConnected, 0, 0};
    // Only requests that get this far enter the command log; those refused above still appear in
    // the records, which Buffered and Direct keep themselves.
    ModelAnswer answer = model.Execute(request);
    log.Add(request, answer);
    return answer;
}

// A buffered request travels as one system buffer of max(in, out) bytes: the input is
// copied in, the rest is zero, and the output is copied back. Data that the caller
// placed beyond the input length never reaches the device.
BOOL VirtualDevice::Impl::Buffered(VolumeHandle& volume, void* in, DWORD inLength, void* out, DWORD outLength,
                                   DWORD* returned)
{
    if (!in || !out || inLength < HEADER_LENGTH || outLength < HEADER_LENGTH)
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD size = std::max(inLength, outLength);
    if (size > SYSTEM_BUFFER_MAX)
        return Fail(ERROR_INVALID_PARAMETER);
    uint8_t* system = m_systemBuffer.get();
    // The input is copied away before anything is written back, so in and out may be the same
    // memory.
    std::memcpy(system, in, inLength);
    std::memset(system + inLength, 0, size - inLength);
    auto* header = reinterpret_cast<SCSI_PASS_THROUGH*>(system);
    if (header->Length != HEADER_LENGTH || header->CdbLength == 0 || header->CdbLength > sizeof(header->Cdb))
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD offset = header->DataBufferOffset;
    // Comparing with size - offset avoids a sum that could overflow. With a size of 568 and an
    // offset of 56, up to 512 bytes of data pass.
    if (header->DataTransferLength > 0 && (offset > size || header->DataTransferLength > size - offset))
        return Fail(ERROR_INVALID_PARAMETER);
    // The request's CDB and the record come from this copy, so they keep the values as sent while
    // the system buffer changes.
    SCSI_PASS_THROUGH sent = *header;
    ModelRequest request{sent.Cdb, sent.DataIn, system + offset, sent.DataTransferLength};
    ModelAnswer answer = Exchange(volume, request);
    // Comes before the check for refusal, so failed commands are recorded too.
    Record(volume, &sent, request, false, inLength, outLength, answer);
    if (!answer.accepted)
        return Fail(WindowsError(answer.error));
    // An error status from the device is still a successful call: the caller gets TRUE and finds
    // the status in the header.
    header->ScsiStatus = answer.status;
    header->DataTransferLength = answer.moved;
    // The reply reaches to the end of the furthest part used: header, data or sense. With a
    // 56-byte header (64-bit), data at offset 56 and 8 bytes moved, that is 64.
    DWORD back = HEADER_LENGTH;
    if (header->DataIn == SCSI_IOCTL_DATA_IN && answer.moved > 0)
        back = std::max(back, offset + answer.moved);
    // Has to run before the copy to out, because it also stores the sense length in the header.
    back = std::max(back, PutSense(answer, system, size, header->SenseInfoOffset, &header->SenseInfoLength));
    // The end can lie beyond the output when the device claims more than was asked, or when the
    // data sits past outLength in a longer input.
    back = std::min(back, outLength);
    std::memcpy(out, system, back);
    *returned = back;
    return TRUE;
}

BOOL VirtualDevice::Impl::Direct(VolumeHandle& volume, void* in, DWORD inLength, void* out, DWORD outLength,
                                 DWORD* returned)
{
    if (!in || !out || inLength < HEADER_LENGTH || outLength < HEADER_LENGTH)
        return Fail(ERROR_INVALID_PARAMETER);
    SCSI_PASS_THROUGH_DIRECT header;
    std::memcpy(&header, in, sizeof(header));
    if (header.Length != HEADER_LENGTH || header.CdbLength == 0 || header.CdbLength > sizeof(header.Cdb) ||
        (header.DataTransferLength > 0 && !header.DataBuffer))
        return Fail(ERROR_INVALID_PARAMETER);
    const SCSI_PASS_THROUGH_DIRECT sent = header;
    // The data phase works on the caller's own buffer without a copy, so the limit of the system
    // buffer does not apply here.
    ModelRequest request{sent.Cdb, sent.DataIn, static_cast<uint8_t*>(sent.DataBuffer), sent.DataTransferLength};
    ModelAnswer answer = Exchange(volume, request);
    Record(volume, &sent, request, true, inLength, outLength, answer);
    if (!answer.accepted)
        return Fail(WindowsError(answer.error));
    header.ScsiStatus = answer.status;
    header.DataTransferLength = answer.moved;
    // Sense data goes straight to the output. The header is copied after it because PutSense
    // changes SenseInfoLength, which the caller has to see.
    DWORD back = PutSense(answer, static_cast<uint8_t*>(out), outLength, header.SenseInfoOffset,
                          &header.SenseInfoLength);
    std::memcpy(out, &header, sizeof(header));
    *returned = std::max<DWORD>(back, sizeof(header));
    return TRUE;
}

void VirtualDevice::Impl::Record(const VolumeHandle& volume, const void* header, const ModelRequest& request,
                                 bool direct, DWORD inLength, DWORD outLength, const ModelAnswer& answer)
{
    // Switches off this list only; the command log and the open records go on.
    if (!recording)
        return;
    CommandRecord r{};
    // Holds the raw bytes of either pass-through structure as sent; r.direct tells which layout
    // they have.
    std::memcpy(r.header, header, sizeof(r.header));
    std::memcpy(r.cdb, request.cdb, sizeof(r.cdb));
    r.direction = request.direction;
    r.length = request.length;
    r.direct = direct;
    r.inLength = inLength;
    r.outLength = outLength;
    // Only data sent to the device is kept, at the full length asked for even if the model took
    // less or refused the command.
    if (request.direction == SCSI_IOCTL_DATA_OUT && request.data)
        r.data.assign(request.data, request.data + request.length);
    r.drive = volume.drive;
    r.result = answer.accepted;
    // A refused request shows 0 bytes and status 0. Since 0 is also the good status, r.result has
    // to be looked at first.
    r.moved = answer.accepted ? answer.moved : 0;
    r.scsiStatus = answer.accepted ? answer.status : 0;
    commands.push_back(std::move(r));
}

VirtualDevice::VirtualDevice() : m_impl(std::make_unique<Impl>())
{
    // The hooks can find the object from here on, but no module's calls are redirected before
    // Attach.
    g_active.store(m_impl.get());
}

VirtualDevice::VirtualDevice(const std::string& folder) : VirtualDevice()
{
    // Runs after the other constructor, so the folder's area files, memory and state replace the
    // fresh ones.
    m_impl->model.UseFolder(folder);
}

VirtualDevice::~VirtualDevice()
{
    // The patches are destroyed while g_active and the Impl still exist, so a call arriving
    // meanwhile still finds its device.
    m_impl->patches.clear();
    Impl* self = m_impl.get();
    // Leaves the pointer alone if a device created later has taken it over.
    g_active.compare_exchange_strong(self, nullptr);
    // Writes nothing when the device was made without a folder.
    m_impl->model.Save();
}

bool VirtualDevice::Attach(HMODULE module)
{
    struct Entry {
        const char* name;
        const void* replacement;
    } entries[] = {{"CreateFileA", reinterpret_cast<const void*>(&Impl::OnCreateFile)},
                   {"DeviceIoControl", reinterpret_cast<const void*>(&Impl::OnDeviceIoControl)},
                   {"CloseHandle", reinterpret_cast<const void*>(&Impl::OnCloseHandle)}};
    bool any = false;
    for (const Entry& e : entries) {
        auto patch = std::make_unique<ImportPatch>(module, "KERNEL32.dll", e.name, e.replacement);
        any = any || patch->active();
        CLock guard(m_impl->lock);
        m_impl->patches.push_back(std::move(patch));
    }
    return any;
}

void VirtualDevice::SetVolume(char letter, VolumeKind kind)
{
    CLock guard(m_impl->lock);
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    if (VolumeTable::IsVolumeLetter(letter))
        m_impl->volumes.SetKind(letter, kind);
}

void VirtualDevice::SetAreaFile(int area, const std::string& path)
{
    CLock guard(m_impl->lock);
    m_impl->model.SetAreaFile(area, path);
}

void VirtualDevice::PlugInAgain()
{
    CLock guard(m_impl->lock);
    m_impl->model.PlugInAgain();
}

void VirtualDevice::SetState(DeviceState state)
{
    CLock guard(m_impl->lock);
    m_impl->model.SetState(state);
}

void VirtualDevice::SetAwayRounds(int rounds)
{
    CLock guard(m_impl->lock);
    m_impl->model.SetAwayRounds(rounds);
}

void VirtualDevice::SetEraseBusyPolls(int polls)
{
    CLock guard(m_impl->lock);
    m_impl->model.SetEraseBusyPolls(polls);
}

void VirtualDevice::SetRecording(bool on)
{
    CLock guard(m_impl->lock);
    m_impl->recording = on;
}

bool VirtualDevice::SetCommandLog(const std::string& path)
{
    CLock guard(m_impl->lock);
    return m_impl->log.Open(path);
}

void VirtualDevice::RefuseProbe(bool on)
{
    CLock guard(m_impl->lock);
    m_impl->model.RefuseProbe(on);
}

void VirtualDevice::FailNthCommand(int n)
{
    CLock guard(m_impl->lock);
    m_impl->model.FailNthCommand(n);
}

void VirtualDevice::PullAtNthCommand(int n)
{
    CLock guard(m_impl->lock);
    m_impl->model.PullAtNthCommand(n);
}

void VirtualDevice::CheckConditionNthCommand(int n, uint8_t senseKey, uint8_t asc, uint8_t ascq)
{
    CLock guard(m_impl->lock);
    m_impl->model.CheckConditionNthCommand(n, senseKey, asc, ascq);
}

void VirtualDevice::AnswerShort(uint8_t command, uint32_t bytes)
{
    CLock guard(m_impl->lock);
    m_impl->model.AnswerShort(command, bytes);
}

void VirtualDevice::AnswerStatus(uint8_t command, uint8_t scsiStatus)
{
    CLock guard(m_impl->lock);
    m_impl->model.AnswerStatus(command, scsiStatus);
}

void VirtualDevice::AnswerWith(uint8_t command, const uint8_t (&answer)[8])
{
    CLock guard(m_impl->lock);
    m_impl->model.AnswerWith(command, answer);
}

void VirtualDevice::StayBusy(bool on)
{
    CLock guard(m_impl->lock);
    m_impl->model.StayBusy(on);
}

void VirtualDevice::SetLatency(double microsecondsPerCommand, double bytesPerSecond)
{
    CLock guard(m_impl->lock);
    m_impl->model.SetLatency(microsecondsPerCommand, bytesPerSecond);
}

void VirtualDevice::ClearFaults()
{
    CLock guard(m_impl->lock);
    m_impl->model.ClearFaults();
}

DeviceState VirtualDevice::state() const
{
    CLock guard(m_impl->lock);
    return m_impl->model.state();
}

uint32_t VirtualDevice::programAddress() const
{
    CLock guard(m_impl->lock);
    return m_impl->model.programAddress();
}

std::vector<uint8_t> VirtualDevice::Memory(uint32_t address, uint32_t length) const
{
    std::vector<uint8_t> bytes(length);
    CLock guard(m_impl->lock);
    m_impl->model.memory().Read(address, bytes.data(), length);
    return bytes;
}

std::vector<uint8_t> VirtualDevice::Area(int area, uint64_t offset, uint32_t length) const
{
    std::vector<uint8_t> bytes(length);
    CLock guard(m_impl->lock);
    m_impl->model.area(area).Read(offset, bytes.data(), length);
    return bytes;
}

void VirtualDevice::WriteArea(int area, uint64_t offset, const std::vector<uint8_t>& bytes)
{
    CLock guard(m_impl->lock);
    m_impl->model.area(area).Write(offset, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::vector<CommandRecord> VirtualDevice::commands() const
{
    CLock guard(m_impl->lock);
    return m_impl->commands;
}

std::vector<OpenRecord> VirtualDevice::openCalls() const
{
    CLock guard(m_impl->lock);
    return m_impl->openCalls;
}

void VirtualDevice::ClearRecords()
{
    CLock guard(m_impl->lock);
    m_impl->commands.clear();
    m_impl->openCalls.clear();
    m_impl->volumes.ClearCounts();
    std::fill(std::begin(m_impl->queries), std::end(m_impl->queries), 0);
    m_impl->queryLengths.clear();
}

int VirtualDevice::opens(char letter) const
{
    CLock guard(m_impl->lock);
    return VolumeTable::IsVolumeLetter(letter) ? m_impl->volumes.opens(letter) : 0;
}

int VirtualDevice::closes(char letter) const
{
    CLock guard(m_impl->lock);
    return VolumeTable::IsVolumeLetter(letter) ? m_impl->volumes.closes(letter) : 0;
}

int VirtualDevice::openHandles() const
{
    CLock guard(m_impl->lock);
    return m_impl->volumes.openHandles();
}

int VirtualDevice::badCloses() const
{
    CLock guard(m_impl->lock);
    return m_impl->volumes.badCloses();
}

int VirtualDevice::queries(char letter) const
{
    CLock guard(m_impl->lock);
    return VolumeTable::IsVolumeLetter(letter) ? m_impl->queries[letter - 'A'] : 0;
}

std::vector<DWORD> VirtualDevice::queryLengths() const
{
    CLock guard(m_impl->lock);
    return m_impl->queryLengths;
}
