/*
 * Points the running executable's import of GetModuleFileNameA at a static function, which answers
 * from the file-scope name and mode that the constructor stores.
 */
#include "module_name_patch.h"

#include <cstring>

namespace {
// The replacement is a plain function without an object, so its answer lives at file scope;
// constructing another patch overwrites it.
std::string g_name;  // the name the active patch answers with
ModuleNamePatch::Answer g_answer = ModuleNamePatch::Answer::Name;
}  // namespace

ModuleNamePatch::ModuleNamePatch(std::string name, Answer answer)
    : m_patch(GetModuleHandleA(nullptr), "KERNEL32.dll", "GetModuleFileNameA",
              reinterpret_cast<const void*>(&ModuleNamePatch::Replacement))
{
    g_name = std::move(name);
    g_answer = answer;
}

ModuleNamePatch::~ModuleNamePatch() = default;

DWORD WINAPI ModuleNamePatch::Replacement(HMODULE, LPSTR buffer, DWORD size)
{
    // With size 0 the size - 1 below would wrap to 0xFFFFFFFF.
    if (size == 0)
        return 0;
    switch (g_answer) {
    case Answer::Fail:
        memset(buffer, 'G', size);
        return 0;
    case Answer::Cut:
        memset(buffer, 'X', size);
        return size;
    case Answer::Name:
        break;
    }
    // One byte is kept for the NUL: a 10-byte name in a 10-byte buffer copies 9 and returns 9.
    const DWORD length = static_cast<DWORD>(g_name.size()) < size ? static_cast<DWORD>(g_name.size()) : size - 1;
    memcpy(buffer, g_name.data(), length);
    buffer[length] = '\0';
    return length;
}
