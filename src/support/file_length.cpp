#include "support/file_length.h"

#include "support/dll_loader.h"
#include "support/message_box.h"
#include "support/module_dir.h"

namespace {

using GetFileLenFn = int(WINAPI*)(const char* path);  // stdcall: the callee removes the argument

// True when the system's version query succeeds and the platform may host the library:
// Windows 9x above 4.0 (98, Me) or any Windows NT.
bool PlatformAllowsLibrary()
{
    OSVERSIONINFOEXA extended = {};
    extended.dwOSVersionInfoSize = sizeof extended;
    OSVERSIONINFOA& basic = reinterpret_cast<OSVERSIONINFOA&>(extended);
    if (!GetVersionExA(&basic)) {
        basic.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(&basic))
            return false;
    }
    if (basic.dwPlatformId == VER_PLATFORM_WIN32_NT)
        return true;
    return basic.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS &&
           (basic.dwMajorVersion > 4 || (basic.dwMajorVersion == 4 && basic.dwMinorVersion > 0));
}

}  // namespace

// Constructed with the library's other static objects, before InitInstance records the
// module: it looks beside the host's executable.
C_CUFileAttributes g_fileAttributes;

C_CUFileAttributes::C_CUFileAttributes()
{
    if (!PlatformAllowsLibrary())
        return;
    // No folder known means no place to look: a bare name would search the system's path.
    const C_CUString folder = GetModuleDir(true);
    if (folder.empty())
        return;
    m_hLib.Reset(LoadDllLibrary((folder + "FileAttributes.dll").c_str(), nullptr, nullptr, FALSE));
}

int C_CUFileAttributes::GetFileLength(const char* path)
{
    if (m_hLib) {
        // Looked up on every call: a library without the entry point reports it each time.
        // The box tells the user; the length is then unknown and the job goes on.
        const NoticeBoxes notice;
        auto getFileLen = reinterpret_cast<GetFileLenFn>(
            GetProcedureAddress(m_hLib.Get(), "GetFileLen", "File Attributes", nullptr, TRUE));
        return getFileLen ? getFileLen(path) : -1;
    }
    const CHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return -1;
    // Only the low 32 bits: a file of exactly 0xFFFFFFFF bytes reads as -1 like a failure.
    return static_cast<int>(GetFileSize(file.Get(), nullptr));
}

int GetFileLength(const char* path)
{
    return g_fileAttributes.GetFileLength(path);
}
