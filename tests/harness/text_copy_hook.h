// Runs one action on a thread of a module while that thread copies a status text. The
// DLL measures each text character by character with IsDBCSLeadByte (so that a cut
// never splits a double-byte character); patched at its import table, that call is a
// point inside the copy, before the text is posted. Armed from the worker's own thread
// (from a PostLog action, say), the hook fires on that thread's next measurement of the
// character `first`: the first character of the text that the worker copies next.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>

#include "framework/lock.h"
#include "import_patch.h"

class TextCopyHook {
public:
    explicit TextCopyHook(HMODULE module);
    ~TextCopyHook();
    TextCopyHook(const TextCopyHook&) = delete;
    TextCopyHook& operator=(const TextCopyHook&) = delete;

    bool active() const { return m_patch && m_patch->active(); }
    // Runs `action` on the calling thread when it next measures the character `first`.
    void ArmOnThisThread(char first, std::function<void()> action);
    bool fired() const;

private:
    static BOOL WINAPI Replacement(BYTE character);
    void Measure(BYTE character);

    std::unique_ptr<ImportPatch> m_patch;
    mutable CCriticalSection m_lock;
    DWORD m_thread = 0;
    BYTE m_first = 0;
    std::function<void()> m_action;
    bool m_fired = false;
};
