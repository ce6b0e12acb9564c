// The C API of libtolvawriter: the four jobs and the host API, each a thin call into the
// library's state. Every function refuses what it cannot use and then changes nothing.
#include <algorithm>
#include <cstring>

#include "linux/library/library_state.h"
#include "linux/usb_port.h"
#include "tolvawriter.h"

namespace {

using linuxside::LibraryState;

constexpr char LIBRARY_VERSION[] = "1.0.0";
// Both refusals are negative, so a host can tell them from a device count, which is zero or more.
constexpr int LIST_REFUSED = -1;
constexpr int LIST_WHILE_RUNNING = -2;

// N is deduced from the array itself, so a field's size cannot be passed wrongly. The cut is by
// bytes and leaves room for the NUL: "sg12" into a char[4] gives "sg1".
template <size_t N>
void CopyField(char (&field)[N], const std::string& text)
{
    const size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

TOLVA_DEVICE_INFO InfoOf(const linuxside::UsbDisk& disk)
{
    // Zeroed first, so the bytes behind each text's NUL hold nothing left over from the stack.
    TOLVA_DEVICE_INFO info = {};
    CopyField(info.port, disk.port);
    CopyField(info.disk, disk.disk);
    CopyField(info.generic, disk.generic);
    CopyField(info.vendor, disk.vendor);
    CopyField(info.product, disk.product);
    CopyField(info.serial, disk.serial);
    return info;
}

// Both device exports end here, so they share one job and one serial count with the disk job. Any
// nonzero `wait` means waiting.
int DeviceCall(const linuxside::DeviceCall& call, tolva_status_fn status, void* context, int wait)
{
    LibraryState& state = LibraryState::Get();
    return state.device().Call(call, {status, context}, state.hostOptions, wait != 0, state.serials);
}

}  // namespace

extern "C" {

int TolvaWrite(unsigned int flags, const char* ubpFile, const char* writerFile, const char* sysImage1File,
               int sysImage1Sectors, const char* sysImage2File, int sysImage2Sectors, int sysDiskBase, int mode,
               int diskOffset, int ubpAddress, tolva_status_fn status, void* context, int wait)
{
    // The braces fill the call's fields by position: a parameter moved here lands in another field
    // without a word from the compiler when the types agree. The casts keep the bits of a negative
    // number, so -1 becomes 0xFFFFFFFF.
    return DeviceCall({flags, ubpFile, writerFile, sysImage1File, sysImage1Sectors, sysImage2File, sysImage2Sectors,
                       static_cast<unsigned>(sysDiskBase), mode, static_cast<unsigned>(diskOffset),
                       static_cast<unsigned>(ubpAddress)},
                      status, context, wait);
}

int TolvaWriteSysDiskOnly(unsigned int flags, const char* ubpFile, const char* writerFile, const char* sysImage1File,
                          int sysImage1Sectors, const char* sysImage2File, int sysImage2Sectors, int mode,
                          int diskOffset, int ubpAddress, tolva_status_fn status, void* context, int wait)
{
    // The 0 sits where TolvaWrite passes sysDiskBase; the other fields keep their places.
    return DeviceCall({flags, ubpFile, writerFile, sysImage1File, sysImage1Sectors, sysImage2File, sysImage2Sectors,
                       0, mode, static_cast<unsigned>(diskOffset), static_cast<unsigned>(ubpAddress)},
                      status, context, wait);
}

int TolvaWriteToRemovableDisk(const char* diskName, unsigned int flags, const char*, const char*,
                              const char* image1Path, int image2Offset, const char* image2Path, int image2Length,
                              const char* image3Path, tolva_status_fn status, void* context, int wait)
{
    // The boot loader and writer names play no part in this job, as in the DLL's.
    LibraryState& state = LibraryState::Get();
    // Filled by position as DiskCall declares its fields, the disk name before the flags.
    return state.disk().Call({diskName, flags, image1Path, image2Offset, image2Path, image2Length, image3Path},
                             {status, context}, state.hostOptions, wait != 0, state.serials);
}

uint32_t TolvaCancelDownload(void) { return LibraryState::Get().device().Cancel(); }

int TolvaSelectDevicePort(const char* portPath) { return LibraryState::Get().device().SelectPort(portPath); }

int TolvaListDevices(const char* portsAmong, TOLVA_DEVICE_INFO* devices, int capacity)
{
    // A null array is accepted with capacity 0: the host then asks for the count alone.
    if (capacity < 0 || (!devices && capacity > 0))
        return LIST_REFUSED;
    std::vector<std::string> ports;
    // A null `portsAmong` skips the parsing and leaves `ports` empty.
    if (portsAmong && !linuxside::ParsePortList(portsAmong, &ports))
        return LIST_REFUSED;
    const std::optional<std::vector<linuxside::UsbDisk>> found = LibraryState::Get().device().ListDevices(ports);
    if (!found)
        return LIST_WHILE_RUNNING;
    // The count is of the devices found, not of those written: with 3 found and capacity 2, two
    // records are filled and 3 is returned, which tells the host to come back with more room.
    const int count = static_cast<int>(found->size());
    for (int i = 0; i < count && i < capacity; ++i)
        devices[i] = InfoOf((*found)[static_cast<size_t>(i)]);
    return count;
}

int TolvaSetHostOptions(unsigned int options)
{
    // One unknown bit refuses the whole value, and the options set before stay.
    if (options & ~static_cast<unsigned>(HOST_OPTIONS_ALL))
        return 1;
    // Read when a job is called: a disk job already running keeps the value it was given.
    LibraryState::Get().hostOptions = options;
    return 0;
}

int TolvaGetJobReport(TOLVA_JOB_REPORT* report) { return LibraryState::Get().reports().Read(report) ? 0 : 1; }

int TolvaWaitForJobEnd(int jobKind, uint32_t milliseconds, uint32_t* serial)
{
    LibraryState& state = LibraryState::Get();
    linuxside::JobWorker* worker = jobKind == TOLVA_JOB_DEVICE ? &state.device().worker()
                                   : jobKind == TOLVA_JOB_DISK ? &state.disk().worker()
                                                               : nullptr;
    if (!worker)
        return -1;
    const bool ended = worker->WaitForEnd(milliseconds);
    // Written whether or not the job has ended, and only after the wait; an unknown kind has
    // returned before this and leaves it untouched.
    if (serial)
        *serial = worker->Serial();
    return ended ? TOLVA_JOB_ENDED : TOLVA_JOB_RUNNING;
}

int TolvaOpenFailures(char* text, int size)
{
    if (!text || size < 1)
        return -1;
    const std::string lines = LibraryState::Get().device().OpenFailures();
    // `size` is at least 1 here, so the subtraction cannot wrap.
    const size_t length = std::min(lines.size(), static_cast<size_t>(size) - 1);
    std::memcpy(text, lines.data(), length);
    text[length] = '\0';
    // The full length, not the copied one: 100 bytes of lines with size 40 copy 39 and return 100,
    // so a result of `size` or more means the text was cut.
    return static_cast<int>(lines.size());
}

const char* TolvaLibraryVersion(void) { return LIBRARY_VERSION; }

}  // extern "C"
