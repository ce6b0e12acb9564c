/*
 * Keeps disks, volumes and open handles in three maps and answers raw-disk calls from them. Open
 * turns a device path into an entry of m_handles; Control, Seek, Read, Write and Flush look that
 * entry up again through Find, while Base and Length place a volume handle's position on its disk.
 * A lock is stored on the volume under the value of the handle that took it, so Write passes that
 * value to MountedIn and Close has to release it. A disk must be added before its volumes, because
 * AddVolume checks their range against it. Opens for writing, lock changes, writes and flushes
 * leave a line in m_events.
 */
#include "storage_model.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr DWORD SECTOR = 512;
// Header and strings together; a caller with a smaller buffer gets the first part of it.
constexpr DWORD DESCRIPTOR_FULL_SIZE = 256;

bool NoCaseEqual(const std::string& a, const char* b) { return _stricmp(a.c_str(), b) == 0; }

// The result is always false, so a caller can set the error and leave in one statement.
bool Fail(DWORD code, DWORD* error)
{
    *error = code;
    return false;
}

}  // namespace

StorageModel::~StorageModel()
{
    for (auto& [number, disk] : m_disks)
        if (disk.file)
            std::fclose(disk.file);
}

bool StorageModel::AddDisk(const VirtualDiskInfo& info, const std::string& path)
{
    // "r+b" keeps the bytes of an existing file; "w+b" would empty it, so it is tried only when
    // the first open fails.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) {
        file = std::fopen(path.c_str(), "w+b");
        if (!file)
            return false;
        const std::vector<uint8_t> zeros(SECTOR);
        // The file gets its full length at once: Read reports a fault when the file ends early,
        // and Bytes then returns nothing.
        for (DWORD i = 0; i < info.sectors; ++i)
            std::fwrite(zeros.data(), 1, SECTOR, file);
        std::fflush(file);
    }
    // Reached only with an open file, so a failed call leaves an earlier disk of the same number
    // as it was. Adding a number again closes its old file first.
    Disk& disk = m_disks[info.number];
    if (disk.file)
        std::fclose(disk.file);
    disk.info = info;
    disk.file = file;
    return true;
}

bool StorageModel::AddVolume(const VirtualVolumeInfo& given)
{
    auto disk = m_disks.find(given.disk);
    // Only capitals pass. Open and PageFile convert their letter to a capital before the lookup,
    // so the map must hold capitals.
    if (disk == m_disks.end() || given.letter < 'C' || given.letter > 'Z')
        return false;
    VirtualVolumeInfo info = given;
    if (info.wholeDisk) {
        info.firstSector = 0;
        info.sectors = disk->second.info.sectors;
    }
    // Added in 64 bits, since a DWORD sum could wrap: 0xFFFFFFFF + 2 would become 1 and pass. A
    // volume may end exactly at the disk's end: 2048 + 6144 fits a disk of 8192 sectors.
    if (uint64_t{info.firstSector} + info.sectors > disk->second.info.sectors)
        return false;
    m_volumes[info.letter].info = info;
    return true;
}

// The count matters only when a lock is asked for; a lock already held stays. An unknown letter is
// ignored.
void StorageModel::SetOpenFiles(char letter, int files)
{
    auto v = m_volumes.find(letter);
    if (v != m_volumes.end())
        v->second.openFiles = files;
}

HANDLE StorageModel::Open(const char* path, DWORD access, bool* ours, DWORD* error)
{
    *ours = false;
    if (!path || std::strncmp(path, "\\\\.\\", 4) != 0)
        return nullptr;
    const std::string rest = path + 4;
    Handle h;
    h.access = access;
    // Exactly a letter and a colon: "F:" is a volume, while "F:\" has three characters and is left
    // to the real function.
    if (rest.size() == 2 && rest[1] == ':') {
        h.isVolume = true;
        h.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        auto v = m_volumes.find(h.letter);
        if (v == m_volumes.end())
            return nullptr;  // a letter of the real machine's
        h.disk = v->second.info.disk;
    } else if (rest.size() > 13 && _strnicmp(rest.c_str(), "PhysicalDrive", 13) == 0) {
        *ours = true;
        const std::string digits = rest.substr(13);
        // Both text checks come before std::stoul, so it sees one to three digits and can neither
        // throw nor overflow. "2" and "002" name the same disk.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 3 ||
            !m_disks.count(static_cast<DWORD>(std::stoul(digits)))) {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        h.disk = static_cast<DWORD>(std::stoul(digits));
    } else {
        return nullptr;
    }
    *ours = true;
    // Values climb by 4 and are not handed out again after Close, so a stale handle does not match
    // a newer one. The first is 0x6D000004.
    m_next += 4;
    m_handles[m_next] = h;
    if (access & GENERIC_WRITE)
        m_events.push_back("open " + (h.isVolume ? std::string(1, h.letter) + ":" : std::to_string(h.disk)) + " rw");
    return reinterpret_cast<HANDLE>(m_next);
}

// The pointer leads into the map and holds until Close erases that entry.
StorageModel::Handle* StorageModel::Find(HANDLE handle)
{
    auto it = m_handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == m_handles.end() ? nullptr : &it->second;
}

bool StorageModel::Owns(HANDLE handle) const { return m_handles.count(reinterpret_cast<uintptr_t>(handle)) != 0; }

int StorageModel::openHandles() const { return static_cast<int>(m_handles.size()); }

// Both fields go back together. If dismounted stayed true, the next lock alone would open the
// volume to writes in MountedIn, without a new dismount.
void StorageModel::Unlocked(Volume& v, const char* why)
{
    v.lockedBy = 0;
    v.dismounted = false;  // mounted again at its next use
    m_events.push_back(std::string(why) + " " + v.info.letter);
}

bool StorageModel::Close(HANDLE handle)
{
    const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
    // A lock ends with the handle that took it. Left in lockedBy, the closed handle's value would
    // keep every later handle from locking the volume.
    for (auto& [letter, v] : m_volumes)
        if (v.lockedBy == id)
            Unlocked(v, "unlock");
    return m_handles.erase(id) != 0;
}

// Callers use the result unchecked: Open makes handles only for disks in the map, and no disk is
// ever removed from it.
StorageModel::Disk* StorageModel::DiskOf(const Handle& h)
{
    auto it = m_disks.find(h.disk);
    return it == m_disks.end() ? nullptr : &it->second;
}

StorageModel::Volume* StorageModel::VolumeOf(const Handle& h)
{
    if (!h.isVolume)
        return nullptr;
    auto it = m_volumes.find(h.letter);
    return it == m_volumes.end() ? nullptr : &it->second;
}

// In bytes, widened before the multiplication: 8388608 sectors are 4 GiB, which a DWORD product
// would wrap to 0.
uint64_t StorageModel::Length(const Handle& h)
{
    if (const Volume* v = VolumeOf(h))
        return uint64_t{v->info.sectors} * SECTOR;
    const Disk* d = DiskOf(h);
    return d ? uint64_t{d->info.sectors} * SECTOR : 0;
}

uint64_t StorageModel::Base(const Handle& h)
{
    const Volume* v = VolumeOf(h);
    return v ? uint64_t{v->info.firstSector} * SECTOR : 0;
}

// Builds the whole reply in a zeroed local block, header first and the two strings behind it, then
// copies as much as the caller has room for.
bool StorageModel::Descriptor(const Handle& h, void* out, DWORD outLength, DWORD* returned)
{
    const Disk* d = DiskOf(h);
    struct {
        STORAGE_DEVICE_DESCRIPTOR header;
        char strings[DESCRIPTOR_FULL_SIZE - sizeof(STORAGE_DEVICE_DESCRIPTOR)];
    } descriptor = {};
    descriptor.header.Version = sizeof(descriptor.header);
    descriptor.header.Size = sizeof(descriptor);
    descriptor.header.BusType = d->info.bus;
    descriptor.header.RemovableMedia = d->info.removable;
    // With both names cut to 60 characters, the strings and their terminators need at most 122
    // bytes, which fit behind the header.
    const size_t vendor = std::min<size_t>(d->info.vendor.size(), 60);
    const size_t product = std::min<size_t>(d->info.product.size(), 60);
    std::memcpy(descriptor.strings, d->info.vendor.data(), vendor);
    // The skipped byte is still zero from the initialisation and ends the vendor string. For
    // "Tolva" (5 characters) the product starts at strings + 6.
    std::memcpy(descriptor.strings + vendor + 1, d->info.product.data(), product);
    descriptor.header.VendorIdOffset = sizeof(descriptor.header);
    // Offsets count from the start of the descriptor, not of the strings, hence the header's size
    // in the sum.
    descriptor.header.ProductIdOffset = static_cast<DWORD>(sizeof(descriptor.header) + vendor + 1);
    const DWORD n = std::min<DWORD>(outLength, sizeof(descriptor));
    std::memcpy(out, &descriptor, n);
    *returned = n;
    return true;
}

bool StorageModel::LockControl(const Handle& h, uintptr_t id, DWORD code, DWORD* error)
{
    Volume* v = VolumeOf(h);
    if (!v)
        return Fail(ERROR_INVALID_FUNCTION, error);
    const std::string letter(1, v->info.letter);
    switch (code) {
    case FSCTL_LOCK_VOLUME:
        // The holder may lock again and succeeds; another handle is refused until the lock is
        // released.
        if (v->openFiles > 0 || (v->lockedBy && v->lockedBy != id)) {
            m_events.push_back("refused lock " + letter);
            return Fail(ERROR_ACCESS_DENIED, error);
        }
        v->lockedBy = id;
        m_events.push_back("lock " + letter);
        return true;
    case FSCTL_DISMOUNT_VOLUME:
        // Dismounting needs this same handle's lock. Once both are done, MountedIn lets writes
        // through any handle reach the volume, the physical drive's included.
        if (v->lockedBy != id)
            return Fail(ERROR_ACCESS_DENIED, error);
        v->dismounted = true;
        m_events.push_back("dismount " + letter);
        return true;
    case FSCTL_UNLOCK_VOLUME:
        if (v->lockedBy != id)
            return Fail(ERROR_NOT_LOCKED, error);
        Unlocked(*v, "unlock");
        return true;
    }
    return Fail(ERROR_INVALID_FUNCTION, error);
}

// The fixed-size replies are filled in a zeroed local and copied out after the size check, so a
// buffer that is too short stays untouched. *returned is 0 on every failure.
bool StorageModel::Control(HANDLE handle, DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
                           DWORD* returned, DWORD* error)
{
    Handle* h = Find(handle);
    *returned = 0;
    if (!h)
        return Fail(ERROR_INVALID_HANDLE, error);
    switch (code) {
    case IOCTL_STORAGE_QUERY_PROPERTY: {
        const auto* query = static_cast<const STORAGE_PROPERTY_QUERY*>(in);
        // Eight bytes hold Version and Size, so a caller can ask with a small buffer, read Size
        // (256) and ask again with enough room.
        if (!in || inLength < sizeof(STORAGE_PROPERTY_QUERY) || !out || outLength < 8)
            return Fail(ERROR_INVALID_PARAMETER, error);
        if (query->PropertyId != StorageDeviceProperty || query->QueryType != PropertyStandardQuery)
            return Fail(ERROR_INVALID_FUNCTION, error);
        if (!DiskOf(*h)->info.answersProperty)
            return Fail(ERROR_NOT_SUPPORTED, error);
        return Descriptor(*h, out, outLength, returned);
    }
    case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS: {
        const Volume* v = VolumeOf(*h);
        if (!v || v->info.wholeDisk)
            return Fail(ERROR_INVALID_FUNCTION, error);
        if (!out || outLength < sizeof(VOLUME_DISK_EXTENTS))
            return Fail(ERROR_MORE_DATA, error);
        VOLUME_DISK_EXTENTS extents = {};
        // A volume here is one unbroken run of sectors, so the single extent built into the
        // structure is enough.
        extents.NumberOfDiskExtents = 1;
        extents.Extents[0].DiskNumber = v->info.disk;
        extents.Extents[0].StartingOffset.QuadPart = LONGLONG{v->info.firstSector} * SECTOR;
        extents.Extents[0].ExtentLength.QuadPart = LONGLONG{v->info.sectors} * SECTOR;
        std::memcpy(out, &extents, sizeof extents);
        *returned = sizeof extents;
        return true;
    }
    case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX: {
        if (!out || outLength < sizeof(DISK_GEOMETRY_EX))
            return Fail(ERROR_INSUFFICIENT_BUFFER, error);
        DISK_GEOMETRY_EX geometry = {};
        geometry.Geometry.BytesPerSector = SECTOR;
        geometry.Geometry.MediaType = DiskOf(*h)->info.removable ? RemovableMedia : FixedMedia;
        // The size of the whole disk even through a volume handle; the length query below gives
        // the volume's own size instead.
        geometry.DiskSize.QuadPart = LONGLONG{DiskOf(*h)->info.sectors} * SECTOR;
        std::memcpy(out, &geometry, sizeof geometry);
        *returned = sizeof geometry;
        return true;
    }
    case IOCTL_DISK_GET_LENGTH_INFO: {
        if (!out || outLength < sizeof(GET_LENGTH_INFORMATION))
            return Fail(ERROR_INSUFFICIENT_BUFFER, error);
        GET_LENGTH_INFORMATION length = {};
        length.Length.QuadPart = static_cast<LONGLONG>(Length(*h));
        std::memcpy(out, &length, sizeof length);
        *returned = sizeof length;
        return true;
    }
    case FSCTL_LOCK_VOLUME:
    case FSCTL_DISMOUNT_VOLUME:
    case FSCTL_UNLOCK_VOLUME:
        return LockControl(*h, reinterpret_cast<uintptr_t>(handle), code, error);
    }
    return Fail(ERROR_INVALID_FUNCTION, error);
}

bool StorageModel::Seek(HANDLE handle, LONGLONG distance, DWORD method, LONGLONG* position, DWORD* error)
{
    Handle* h = Find(handle);
    if (!h)
        return Fail(ERROR_INVALID_HANDLE, error);
    // Any method other than FILE_BEGIN and FILE_CURRENT counts from the end, which for a volume
    // handle is the volume's end.
    const LONGLONG from = method == FILE_BEGIN     ? 0
                          : method == FILE_CURRENT ? static_cast<LONGLONG>(h->position)
                                                   : static_cast<LONGLONG>(Length(*h));
    // Only a position before 0 is refused. One past the end is kept: Read then returns 0 bytes,
    // and Write fails for any bytes.
    if (from + distance < 0)
        return Fail(ERROR_NEGATIVE_SEEK, error);
    h->position = static_cast<uint64_t>(from + distance);
    if (position)
        *position = static_cast<LONGLONG>(h->position);
    return true;
}

bool StorageModel::Read(HANDLE handle, void* buffer, DWORD bytes, DWORD* done, DWORD* error)
{
    *done = 0;
    Handle* h = Find(handle);
    if (!h)
        return Fail(ERROR_INVALID_HANDLE, error);
    if (!(h->access & GENERIC_READ))
        return Fail(ERROR_ACCESS_DENIED, error);
    // Position and count must both be whole sectors: 1000 bytes at position 512 are refused.
    if (h->position % SECTOR || bytes % SECTOR)
        return Fail(ERROR_INVALID_PARAMETER, error);
    const uint64_t length = Length(*h);
    // A read is cut at the end: with length 4096 and position 3584, asking for 1024 gives 512.
    // Testing the position first keeps the unsigned subtraction from wrapping.
    const DWORD n = h->position >= length ? 0 : static_cast<DWORD>(std::min<uint64_t>(bytes, length - h->position));
    std::FILE* file = DiskOf(*h)->file;
    // All handles of a disk share one stream, so each transfer seeks first; C also demands a seek
    // when a stream turns from writing to reading.
    if (n && (_fseeki64(file, static_cast<long long>(Base(*h) + h->position), SEEK_SET) != 0 ||
              std::fread(buffer, 1, n, file) != n))
        return Fail(ERROR_READ_FAULT, error);
    h->position += n;
    *done = n;
    return true;
}

// Goes through the volumes in letter order and returns the first that overlaps the range and is
// neither locked and dismounted nor locked by `id` itself.
const StorageModel::Volume* StorageModel::MountedIn(DWORD disk, uint64_t start, uint64_t end, uintptr_t id) const
{
    for (const auto& [letter, v] : m_volumes) {
        const uint64_t first = uint64_t{v.info.firstSector} * SECTOR;
        const uint64_t last = first + uint64_t{v.info.sectors} * SECTOR;
        // Both ranges exclude their end. A volume of 2048 sectors from sector 2048 covers bytes
        // 1048576 to 2097152, so a write ending at 1048576 does not touch it.
        const bool overlaps = v.info.disk == disk && start < last && first < end;
        const bool open = v.lockedBy != 0 && v.dismounted;
        // A volume handle writes its own volume only while it holds the lock.
        const bool own = v.lockedBy == id;
        if (overlaps && !(open || own))
            return &v;
    }
    return nullptr;
}

bool StorageModel::Write(HANDLE handle, const void* buffer, DWORD bytes, DWORD* done, DWORD* error)
{
    *done = 0;
    Handle* h = Find(handle);
    if (!h)
        return Fail(ERROR_INVALID_HANDLE, error);
    if (!(h->access & GENERIC_WRITE))
        return Fail(ERROR_ACCESS_DENIED, error);
    if (h->position % SECTOR || bytes % SECTOR)
        return Fail(ERROR_INVALID_PARAMETER, error);
    // Unlike Read, a write past the end fails as a whole and is not cut short.
    if (h->position + bytes > Length(*h))
        return Fail(ERROR_SECTOR_NOT_FOUND, error);
    const uint64_t start = Base(*h) + h->position;
    // Events count in disk sectors even for a volume handle: 4096 bytes at position 4096 of a
    // volume starting at sector 2048 of disk 2 give "2 2056+8".
    const std::string where = std::to_string(h->disk) + " " + std::to_string(start / SECTOR) + "+" +
                              std::to_string(bytes / SECTOR);
    // Asked before the file is touched, so a refused write changes neither the bytes nor the
    // position.
    if (MountedIn(h->disk, start, start + bytes, reinterpret_cast<uintptr_t>(handle))) {
        m_events.push_back("refused write " + where);
        return Fail(ERROR_ACCESS_DENIED, error);
    }
    std::FILE* file = DiskOf(*h)->file;
    // The fflush hands the bytes to the system at once, so another process that opens the file can
    // read them.
    if (_fseeki64(file, static_cast<long long>(start), SEEK_SET) != 0 || std::fwrite(buffer, 1, bytes, file) != bytes ||
        std::fflush(file) != 0)
        return Fail(ERROR_WRITE_FAULT, error);
    h->position += bytes;
    *done = bytes;
    m_events.push_back("write " + where);
    return true;
}

bool StorageModel::Flush(HANDLE handle, DWORD* error)
{
    Handle* h = Find(handle);
    if (!h)
        return Fail(ERROR_INVALID_HANDLE, error);
    // Write has already flushed its bytes, so only the event is left to record.
    m_events.push_back("flush " + std::to_string(h->disk));
    return true;
}

DWORD StorageModel::LetterMask() const
{
    DWORD mask = 0;
    // Bit 0 stands for A: volumes E and F give 16 + 32 = 48.
    for (const auto& [letter, v] : m_volumes)
        mask |= 1u << (letter - 'A');
    return mask;
}

int StorageModel::PageFile(const char* path) const
{
    if (!path || std::strlen(path) < 3 || path[1] != ':' || path[2] != '\\')
        return -1;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    auto v = m_volumes.find(letter);
    if (v == m_volumes.end())
        return -1;
    // Any other path on a volume of this storage gives 0 as well, so it counts as absent and is
    // not looked up on a real drive.
    return NoCaseEqual(path + 3, "pagefile.sys") && v->second.info.pageFile ? 1 : 0;
}

std::vector<uint8_t> StorageModel::Bytes(DWORD disk) const
{
    auto d = m_disks.find(disk);
    if (d == m_disks.end())
        return {};
    // Takes the whole disk from sector 0, whatever is mounted or locked. A file shorter than the
    // disk's sectors gives an empty result.
    std::vector<uint8_t> bytes(size_t{d->second.info.sectors} * SECTOR);
    std::FILE* file = d->second.file;
    if (_fseeki64(file, 0, SEEK_SET) != 0 || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return {};
    return bytes;
}
