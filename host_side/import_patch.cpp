#include "import_patch.h"

#include <cstring>

namespace {

template <typename T> T* AtRva(HMODULE module, DWORD rva)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

const IMAGE_IMPORT_DESCRIPTOR* FirstImportDescriptor(HMODULE module)
{
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    if (!module || dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    auto* nt = AtRva<const IMAGE_NT_HEADERS>(module, dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE)
        return nullptr;
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0 || dir.Size == 0)
        return nullptr;
    return AtRva<const IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress);
}

}  // namespace

void** FindImportSlot(HMODULE module, const char* dllName, const char* functionName)
{
    for (auto* desc = FirstImportDescriptor(module); desc && desc->Name != 0; ++desc) {
        if (_stricmp(AtRva<const char>(module, desc->Name), dllName) != 0)
            continue;
        auto* names = AtRva<IMAGE_THUNK_DATA>(module, desc->OriginalFirstThunk ? desc->OriginalFirstThunk
                                                                                 : desc->FirstThunk);
        auto* slots = AtRva<IMAGE_THUNK_DATA>(module, desc->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = AtRva<const IMAGE_IMPORT_BY_NAME>(module, names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), functionName) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void WriteImportSlot(void** slot, void* value)
{
    DWORD oldProtect = 0;
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &oldProtect);
    InterlockedExchangePointer(slot, value);
    VirtualProtect(slot, sizeof(void*), oldProtect, &oldProtect);
}

ImportPatch::ImportPatch(HMODULE module, const char* dllName, const char* functionName, const void* replacement)
    : m_module(module), m_slot(FindImportSlot(module, dllName, functionName))
{
    if (!m_slot)
        return;
    m_original = *m_slot;
    WriteImportSlot(m_slot, const_cast<void*>(replacement));
}

ImportPatch::~ImportPatch()
{
    if (m_slot)
        RestoreImportSlot(m_module, m_slot, m_original);
}

void RestoreImportSlot(HMODULE module, void** slot, void* value)
{
    HMODULE owner = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(slot), &owner) &&
        owner == module)
        WriteImportSlot(slot, value);
}
