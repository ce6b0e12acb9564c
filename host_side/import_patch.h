// Replaces entries of a module's import address table, so that a test host can stand
// in for the operating system where the module calls it (a device, a slow clock).
#pragma once
#include <windows.h>

class ImportPatch {
public:
    // Points `module`'s import of `functionName` from `dllName` (case-insensitive, e.g.
    // "KERNEL32.dll") at `replacement`. active() tells whether the entry was found.
    ImportPatch(HMODULE module, const char* dllName, const char* functionName, const void* replacement);
    // Restores the original entry, unless the module has been unloaded meanwhile.
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool active() const { return m_slot != nullptr; }
    // The address the entry held before: the real function, to pass calls through.
    void* original() const { return m_original; }

    template <typename Fn> Fn original_as() const { return reinterpret_cast<Fn>(m_original); }

private:
    HMODULE m_module;         // not owned
    void** m_slot = nullptr;  // the patched entry inside the module's image; not owned
    void* m_original = nullptr;
};

// Finds the import address table entry of `functionName` from `dllName` in `module`;
// null when the module does not import it.
void** FindImportSlot(HMODULE module, const char* dllName, const char* functionName);

// Writes `value` into an import slot, lifting the page protection for the write.
void WriteImportSlot(void** slot, void* value);

// Writes an entry's earlier value back, unless `module` has been unloaded meanwhile (a host
// may unload it before its patches go, and its image is then gone too).
void RestoreImportSlot(HMODULE module, void** slot, void* value);
