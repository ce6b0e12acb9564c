/*
 * Sets up one virtual device in its folder and attaches it to the DLL, all in the constructor.
 * Volume, clock and log are settled before Attach, so the DLL's first call already meets them. The
 * first failure ends the setup and leaves its reason in m_error, which the caller has to look at.
 */
#include "virtual_attach.h"

namespace {

constexpr char kDeviceLetter = 'E';
// Each round is one failed search of the DLL, a second apart in real time.
constexpr int kAwayRounds = 1;

bool IsFolder(const std::string& path)
{
    // The value for a missing path has every bit set, the directory bit included, so it is ruled
    // out first.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates the folder first: the device keeps its files there from its construction on.
std::string Created(const std::string& folder, std::string& error)
{
    if (!IsFolder(folder) && !CreateDirectoryA(folder.c_str(), nullptr))
        error = "--virtual: cannot create the folder " + folder;
    return folder;
}

}  // namespace

// Created writes to m_error while m_device is being initialized, so m_error must stay declared
// before m_device.
VirtualAttach::VirtualAttach(HMODULE dll, const std::string& folder, bool unplugged, const std::string& commandLog)
    : m_device(Created(folder, m_error))
{
    if (!m_error.empty())
        return;
    if (unplugged) {
        m_clock = std::make_unique<FakeClock>();
        m_clock->Attach(dll);
    } else {
        m_device.SetVolume(kDeviceLetter, VolumeKind::Device);
    }
    m_device.SetAwayRounds(kAwayRounds);
    m_device.SetRecording(false);
    if (!commandLog.empty() && !m_device.SetCommandLog(commandLog)) {
        m_error = "--command-log: cannot write " + commandLog;
        return;
    }
    if (!m_device.Attach(dll))
        m_error = "--virtual: TolvaWriter.dll does not import CreateFileA, DeviceIoControl or CloseHandle";
}

std::string CheckVirtualFolder(const std::string& folder)
{
    if (IsFolder(folder))
        return "";
    if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
        return "--virtual: " + folder + " is a file, not a folder";
    // Trailing separators go first, or the folder would count as its own parent: "D:\out\dev\"
    // gives "D:\out\", and a plain "dev" gives ".".
    std::string parent = folder;
    while (!parent.empty() && (parent.back() == '\\' || parent.back() == '/'))
        parent.pop_back();
    const size_t slash = parent.find_last_of("\\/");
    parent = slash == std::string::npos ? "." : parent.substr(0, slash + 1);
    if (!IsFolder(parent))
        return "--virtual: no folder " + parent + " to make " + folder + " in";
    return "";
}
