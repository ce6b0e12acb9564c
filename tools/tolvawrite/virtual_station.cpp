#include "virtual_station.h"
#include "tool_front.h"

namespace {

constexpr char kSingleLetter = 'E';
// Each round is one failed search of the DLL, a second apart in real time.
constexpr int kAwayRounds = 1;

bool IsFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string WithSlash(std::string folder)
{
    // An empty name stays empty; a lone backslash would mean the root of the drive.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder;
}

bool MakeFolder(const std::string& folder) { return IsFolder(folder) || CreateDirectoryA(folder.c_str(), nullptr); }

}  // namespace

VirtualStation::VirtualStation(HMODULE dll, const std::string& folder, bool unplugged, const std::string& commandLog)
    : m_dll(dll), m_folder(WithSlash(folder)), m_unplugged(unplugged), m_commandLog(commandLog)
{
    if (!MakeFolder(folder)) {
        m_error = "--virtual: cannot create the folder " + folder;
        return;
    }
    m_devices = ReadFleetFile(m_folder + "devices.txt", m_error);
    if (m_error.empty())
        m_arrivals = ReadFleetFile(m_folder + "arrivals.txt", m_error);
    if (!m_error.empty())
        return;
    // A list that names no device is a mistake, not the one device of a plain folder.
    for (const char* list : {"devices.txt", "arrivals.txt"}) {
        const bool empty = std::string(list) == "devices.txt" ? m_devices.empty() : m_arrivals.empty();
        if (empty && GetFileAttributesA((m_folder + list).c_str()) != INVALID_FILE_ATTRIBUTES) {
            m_error = "--virtual: " + m_folder + list + " lists no device";
            return;
        }
    }
    m_fleet = !m_devices.empty() || !m_arrivals.empty();
    if (!m_arrivals.empty())
        m_pollsLeft = m_arrivals[0].away;
    if (unplugged) {
        m_clock = std::make_unique<FakeClock>();
        m_clock->Attach(dll);
    }
    Replace(m_fleet ? "" : m_folder);
    if (!m_fleet && !unplugged)
        m_device->SetVolume(kSingleLetter, VolumeKind::Device);
}

void VirtualStation::Replace(const std::string& folder)
{
    // The old device detaches before the new one attaches: one is active at a time.
    m_device.reset();
    m_device = folder.empty() ? std::make_unique<VirtualDevice>() : std::make_unique<VirtualDevice>(folder);
    m_device->SetAwayRounds(kAwayRounds);
    m_device->SetRecording(false);
    // Each device starts the log anew: it holds the commands of the one driven last.
    if (!m_commandLog.empty() && !m_device->SetCommandLog(m_commandLog)) {
        m_error = "--command-log: cannot write " + m_commandLog;
        return;
    }
    if (!m_device->Attach(m_dll))
        m_error = "--virtual: TolvaWriter.dll does not import CreateFileA, DeviceIoControl or CloseHandle";
    m_device->Attach(GetModuleHandleA(nullptr));
}

const FleetDevice* VirtualStation::Find(char letter) const
{
    for (const FleetDevice& d : m_devices) {
        if (d.letter == letter)
            return &d;
    }
    return nullptr;
}

void VirtualStation::ShowAll()
{
    if (!m_fleet || m_unplugged || scripted())
        return;
    // A new device drops the letters and faults that an earlier Drive had set.
    Replace("");
    // One model answers every letter here: a device that refuses the probe is shown as
    // a USB volume that refuses every command, which is what a search sees of it.
    for (const FleetDevice& d : m_devices)
        m_device->SetVolume(d.letter, d.refuseProbe ? VolumeKind::RefusesProbe : VolumeKind::Device);
}

void VirtualStation::Drive(char letter)
{
    const FleetDevice* entry = Find(letter);
    // A letter without an entry, 0 included, leaves the current device as it is.
    if (!m_fleet || m_unplugged || scripted() || !entry)
        return;
    const std::string folder = m_folder + letter + "\\";
    MakeFolder(folder);
    Replace(folder);
    // The entry is applied after Replace, because settings made on the old device would go with
    // it.
    ApplyFleetEntry(*m_device, *entry);
}

std::string VirtualStation::LockPath(char letter) const { return m_folder + letter + ".lock"; }

void VirtualStation::Poll()
{
    if (!m_sockets.empty()) {
        PollSockets();
        return;
    }
    if (m_next >= m_arrivals.size())
        return;
    const FleetDevice& entry = m_arrivals[m_next];
    if (m_pollsLeft > 0) {
        --m_pollsLeft;
        return;
    }
    if (!m_present) {
        const std::string folder = m_folder + "arrival-" + std::to_string(m_next + 1) + "\\";
        MakeFolder(folder);
        Replace(folder);
        ApplyFleetEntry(*m_device, entry);
        m_present = true;
        m_pollsLeft = entry.stays - 1;
        return;
    }
    m_device->SetVolume(entry.letter, VolumeKind::Absent);
    m_present = false;
    if (++m_next < m_arrivals.size())
        m_pollsLeft = m_arrivals[m_next].away;
}

void VirtualStation::UseSockets(std::function<bool(char letter)> busy)
{
    m_socketBusy = std::move(busy);
    for (size_t i = 0; i < m_arrivals.size(); ++i)
        m_sockets[m_arrivals[i].letter].arrivals.push_back(i);
    for (auto& [letter, socket] : m_sockets)
        socket.pollsLeft = m_arrivals[socket.arrivals[0]].away;
    Replace("");
}

void VirtualStation::PollSockets()
{
    for (auto& [letter, socket] : m_sockets) {
        if (socket.next >= socket.arrivals.size())
            continue;
        const FleetDevice& entry = m_arrivals[socket.arrivals[socket.next]];
        if (socket.present && m_socketBusy && m_socketBusy(letter))
            continue;
        if (socket.pollsLeft > 0) {
            --socket.pollsLeft;
            continue;
        }
        if (!socket.present) {
            m_device->SetVolume(letter, entry.refuseProbe ? VolumeKind::RefusesProbe : VolumeKind::Device);
            socket.present = true;
            socket.pollsLeft = entry.stays - 1;
            continue;
        }
        m_device->SetVolume(letter, VolumeKind::Absent);
        socket.present = false;
        if (++socket.next < socket.arrivals.size())
            socket.pollsLeft = m_arrivals[socket.arrivals[socket.next]].away;
    }
}

size_t VirtualStation::ArrivalOn(char letter) const
{
    const auto it = m_sockets.find(letter);
    if (it == m_sockets.end() || !it->second.present)
        return 0;
    return it->second.arrivals[it->second.next] + 1;
}

std::string VirtualStation::Arrive(size_t number)
{
    if (number == 0 || number > m_arrivals.size())
        return "--arrival " + std::to_string(number) + ": arrivals.txt has " + std::to_string(m_arrivals.size()) +
               " lines";
    const std::string folder = m_folder + "arrival-" + std::to_string(number) + "\\";
    MakeFolder(folder);
    Replace(folder);
    ApplyFleetEntry(*m_device, m_arrivals[number - 1]);
    m_arrivals.clear();  // no script: this process drives this one device
    return m_error;
}

// Only looks and creates nothing; the constructor makes the folder later.
std::string CheckVirtualFolder(const std::string& folder)
{
    if (IsFolder(folder))
        return "";
    if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
        return "--virtual: " + folder + " is a file, not a folder";
    std::string parent = folder;
    while (!parent.empty() && (parent.back() == '\\' || parent.back() == '/'))
        parent.pop_back();
    const size_t slash = parent.find_last_of("\\/");
    parent = slash == std::string::npos ? "." : parent.substr(0, slash + 1);
    if (!IsFolder(parent))
        return "--virtual: no folder " + parent + " to make " + folder + " in";
    return "";
}
