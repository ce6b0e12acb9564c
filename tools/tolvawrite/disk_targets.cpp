#include "disk_targets.h"

#include <cctype>
#include <cstdio>

#include "disk_target.h"
#include "framework/handle.h"
#include "volume_locks.h"

namespace {

// \\.\PhysicalDrive0 to 31: where Windows numbers the disks a machine has.
constexpr DWORD kDisksListed = 32;
constexpr char kDiskLibrary[] = "USBDisk.dll";

bool AllDigits(const std::string& text)
{
    if (text.empty() || text.size() > 3)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool IsLetterName(const std::string& text)
{
    return text.size() == 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && _strnicmp(text.c_str(), prefix, n) == 0;
}

// An image file: one that exists, is no folder and opens for writing; the DLL would try
// to open any other for twenty seconds before it gave up.
std::string CheckImageFile(const std::string& value, const std::string& path, unsigned long long* bytes)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return "--disk " + value + ": no such image file (a disk is named by its number, a drive by its letter as F:)";
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return "--disk " + value + ": " + path + " is a folder, not an image file";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "--disk " + value + ": the image file cannot be opened for writing (error " +
               std::to_string(GetLastError()) + ")";
    const CHandle owned(file);
    *bytes = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return "";
}

// "one.img (4096 bytes) at byte 0, two.img (512 bytes) at byte 65536"
std::string Placement(const JobPlan& plan)
{
    const DiskCall& call = plan.disk;
    std::string text;
    unsigned long long position = 0;
    for (const PlannedFile& f : plan.files) {
        if (f.step == 1)
            position = call.image2Offset;
        else if (f.step == 2)
            position = call.image2Offset + (call.image2.empty() ? 0ull : call.image2Length);
        text += (text.empty() ? "" : ", ") + f.label + " (" + std::to_string(f.bytes) + " bytes) at byte " +
                std::to_string(position);
    }
    return text;
}

std::string VerdictOf(const DiskTarget& t)
{
    if (!t.refused)
        return t.storage.known && (t.storage.removable || t.storage.bus == BusTypeUsb) ? "yes" : "on purpose";
    if (t.error == USBDISK_ERROR_FIXED_DISK && t.numbered)
        return "only named on purpose: --disk fixed:" + std::to_string(t.number) + " (" + t.why + ")";
    return "no: " + t.why;
}

void PrintDisk(const std::string& name, const DiskTarget& t)
{
    const std::string model =
        t.storage.vendor + (t.storage.vendor.empty() || t.storage.product.empty() ? "" : " ") + t.storage.product;
    std::string volumes;
    for (char l : t.letters) {
        if (!volumes.empty())
            volumes += ' ';
        volumes += {l, ':'};
    }
    printf("%-5s %-10s %-6s %-10s %-24s %-8s %s\n", name.c_str(), t.bytes ? SizeText(t.bytes).c_str() : "?",
           t.storage.known ? BusName(t.storage.bus) : "?",
           t.storage.known ? (t.storage.removable ? "removable" : "fixed") : "?", model.empty() ? "-" : model.c_str(),
           volumes.empty() ? "-" : volumes.c_str(), VerdictOf(t).c_str());
}

bool Missing(const DiskTarget& t)
{
    return t.refused && (t.error == ERROR_FILE_NOT_FOUND || t.error == ERROR_PATH_NOT_FOUND);
}

// A drive that cannot be asked at all (a network drive, Wine's folders): no disk of its own.
bool Unasked(const DiskTarget& t) { return t.refused && !(t.error & APPLICATION_ERROR_MASK); }

}  // namespace

std::string DiskNameFor(const std::string& value)
{
    if (AllDigits(value))
        return PhysicalDrivePath(static_cast<DWORD>(std::stoul(value)));
    if (StartsWithNoCase(value, FIXED_DISK_PREFIX) && AllDigits(value.substr(sizeof FIXED_DISK_PREFIX - 1)))
        return FIXED_DISK_PREFIX + PhysicalDrivePath(static_cast<DWORD>(std::stoul(value.substr(sizeof FIXED_DISK_PREFIX - 1))));
    if (IsLetterName(value))
        return VolumePath(static_cast<char>(std::toupper(static_cast<unsigned char>(value[0]))));
    return value;
}

DiskSide::DiskSide(const std::string& folder, const CommandLine& line)
{
    const RunOptions& o = line.options;
    const bool virtualDisks = !o.virtualDir.empty() && HasStorageFolder(o.virtualDir);
    if (!virtualDisks && !o.usbProperty)
        return;
    m_library.Reset(LoadLibraryA((folder + kDiskLibrary).c_str()));
    if (!m_library) {
        m_error = "cannot load " + folder + kDiskLibrary + " (error " + std::to_string(GetLastError()) + ")";
        return;
    }
}

void DiskSide::AttachVirtualDisks(const CommandLine& line)
{
    const std::string& dir = line.options.virtualDir;
    if (!m_error.empty() || dir.empty() || !HasStorageFolder(dir))
        return;
    m_storage = std::make_unique<VirtualStorage>();
    m_error = LoadStorageFolder(*m_storage, dir);
    if (m_error.empty() && !(m_storage->Attach(m_library.Get()) && m_storage->Attach(GetModuleHandleA(nullptr))))
        m_error = std::string(kDiskLibrary) + " does not import the disk functions as expected";
}

DiskSide::~DiskSide()
{
    m_storage.reset();  // its patches go before the module they patch
}

std::string CheckDiskTargets(std::vector<JobPlan>& plans, const std::vector<JobRequest>& jobs,
                             std::vector<std::string>& where)
{
    for (size_t i = 0; i < plans.size() && i < jobs.size(); ++i) {
        JobPlan& plan = plans[i];
        if (plan.kind != JobKind::Disk)
            continue;
        const std::string& value = jobs[i].diskName;
        plan.disk.diskName = DiskNameFor(value);
        const DiskTarget target = JudgeTarget(plan.disk.diskName.c_str());
        if (target.refused)
            return "--disk " + value + " is refused: " + target.text;
        std::string destination = target.Describe();
        if (!target.device) {
            unsigned long long bytes = 0;
            if (std::string problem = CheckImageFile(value, target.openPath, &bytes); !problem.empty())
                return problem;
            destination += " (" + SizeText(bytes) + ")";
        } else {
            // Tried now, and let go at once, so that an open file is told in a moment
            // rather than after every one of the DLL's twenty openings.
            VolumeLocks locks;
            DWORD error = 0;
            std::string text;
            if (!locks.Take(target.letters, false, &error, &text))
                return "--disk " + value + " is refused: " + destination + ": " + text;
        }
        where.push_back("disk: writing " + Placement(plan) + " to " + destination);
    }
    return "";
}

int ListDisks()
{
    std::string covered;
    int listed = 0;
    printf("%-5s %-10s %-6s %-10s %-24s %-8s %s\n", "disk", "size", "bus", "kind", "vendor and product", "volumes",
           "a disk job may write it");
    for (DWORD n = 0; n < kDisksListed; ++n) {
        const DiskTarget t = JudgeTarget(PhysicalDrivePath(n).c_str());
        if (Missing(t))
            continue;
        PrintDisk(std::to_string(n), t);
        covered += t.letters;
        ++listed;
    }
    // Letters that reach a device no disk number shows (Wine maps a drive straight onto
    // a device node, and counts such a drive among no logical drives): the drive is
    // written through its own device. Every letter is tried; one that is not there does
    // not open.
    for (char l = 'C'; l <= 'Z'; ++l) {
        if (covered.find(l) != std::string::npos)
            continue;
        const DiskTarget t = JudgeTarget(VolumePath(l).c_str());
        if (Unasked(t) || t.numbered)
            continue;
        PrintDisk(std::string(1, l) + ":", t);
        ++listed;
    }
    if (listed == 0)
        printf("no disk is present\n");
    return 0;
}

std::string DiskLibraryReason()
{
    HMODULE library = GetModuleHandleA(kDiskLibrary);
    auto text = library ? reinterpret_cast<DWORD(__cdecl*)(char*, DWORD)>(GetProcAddress(library, "UsbDisk1_GetErrorText"))
                        : nullptr;
    if (!text)
        return "";
    char reason[512] = {};
    text(reason, sizeof reason);
    return reason;
}
