#include "support/dll_loader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/string.h"
#include "support/cu_string.h"
#include "support/message_box.h"

namespace {

constexpr size_t MESSAGE_SIZE = 512;  // the composed message, NUL included
constexpr DWORD DESCRIPTION_LANGUAGE = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);  // 0x400
// Shown in place of the description for a code the system cannot describe.
constexpr char NO_DESCRIPTION[] = "The system has no description of this code.\r\n";

// The system's own description of an error code. The system allocates the text; this
// object releases it, once, when it goes out of scope (after the box has been closed).
class SystemDescription {
public:
    explicit SystemDescription(DWORD code)
    {
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, DESCRIPTION_LANGUAGE, reinterpret_cast<LPSTR>(&m_text), 0, nullptr);
    }
    ~SystemDescription()
    {
        if (m_text)
            LocalFree(m_text);
    }
    SystemDescription(const SystemDescription&) = delete;
    SystemDescription& operator=(const SystemDescription&) = delete;

    const char* text() const { return m_text ? m_text : NO_DESCRIPTION; }

private:
    char* m_text = nullptr;  // owned: allocated by FormatMessageA
};

// Composes the message in full, then keeps the whole characters that fit the 512-byte
// buffer: a long path with a long description is cut at its end, never written past it.
void Compose(char (&message)[MESSAGE_SIZE], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CString full;
    full.FormatV(format, args);
    va_end(args);
    const size_t kept = AnsiPrefixLength(full, static_cast<size_t>(full.GetLength()), MESSAGE_SIZE - 1);
    memcpy(message, full.GetString(), kept);
    message[kept] = '\0';
}

const char* TextOrEmpty(const char* text)
{
    return text ? text : "";
}

}  // namespace

HMODULE LoadDllLibrary(const char* path, const char* caption, HWND owner, BOOL report)
{
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module || !report)
        return module;
    const DWORD code = GetLastError();
    SystemDescription description(code);
    char message[MESSAGE_SIZE];
    Compose(message, "Load '%s' failed !\r\nError Code %lu: %s", TextOrEmpty(path), code, description.text());
    ShowMessageBox(owner, message, caption ? caption : "Load Dll Library", MB_OK);
    SetLastError(code);  // the caller may want the load's code, which the box may replace
    return nullptr;
}

FARPROC GetProcedureAddress(HMODULE module, const char* name, const char* caption, HWND owner, BOOL report)
{
    if (!module)
        return nullptr;
    FARPROC address = GetProcAddress(module, name);
    if (address || !report)
        return address;
    const DWORD code = GetLastError();
    char moduleFile[MAX_PATH] = {};
    GetModuleFileNameA(module, moduleFile, MAX_PATH);
    moduleFile[MAX_PATH - 1] = '\0';  // a cut name is not NUL-terminated on older systems
    SystemDescription description(code);
    char message[MESSAGE_SIZE];
    Compose(message, "Get '%s()' address from '%s' failed !\r\nError Code %lu: %s", TextOrEmpty(name), moduleFile,
            code, description.text());
    ShowMessageBox(owner, message, caption ? caption : "Get Procedure Address", MB_OK);
    return nullptr;
}
