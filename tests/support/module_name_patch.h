// Stands in for the system's GetModuleFileNameA where this test program's own code (the
// support library linked in) calls it, so that a test chooses the module file name that
// GetModuleDir sees, or makes the call fail or cut the name as the system may.
#pragma once
#include <windows.h>

#include <string>

#include "import_patch.h"

class ModuleNamePatch {
public:
    enum class Answer {
        Name,    // copies the name and returns its length, as the system does
        Fail,    // returns 0; the buffer holds unterminated bytes, not a name
        Cut,     // fills the whole buffer without a NUL and returns its size (older systems)
    };

    explicit ModuleNamePatch(std::string name, Answer answer = Answer::Name);
    ~ModuleNamePatch();
    ModuleNamePatch(const ModuleNamePatch&) = delete;
    ModuleNamePatch& operator=(const ModuleNamePatch&) = delete;

    bool active() const { return m_patch.active(); }

private:
    static DWORD WINAPI Replacement(HMODULE module, LPSTR buffer, DWORD size);

    ImportPatch m_patch;
};
