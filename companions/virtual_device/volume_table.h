// The drive letters of the virtual device and the handles it hands out for them. Handle
// values come from a range real handles never use and are never reused, so a stale or
// foreign handle is always told apart.
#pragma once
#include <windows.h>

#include <cstdint>
#include <unordered_map>

#include "virtual_device.h"

struct VolumeHandle {
    char drive;
    VolumeKind kind;
    unsigned generation;  // the device's bus session when opened
    bool open;
};

class VolumeTable {
public:
    VolumeTable();

    static bool IsVolumeLetter(char letter) { return letter >= 'C' && letter <= 'Z'; }
    VolumeKind kind(char letter) const { return m_kinds[letter - 'A']; }
    void SetKind(char letter, VolumeKind kind) { m_kinds[letter - 'A'] = kind; }

    HANDLE Issue(char drive, VolumeKind kind, unsigned generation);
    VolumeHandle* Find(HANDLE handle);  // null for handles not handed out here
    bool Close(HANDLE handle);          // false for a handle already closed

    int opens(char letter) const { return m_opens[letter - 'A']; }
    int closes(char letter) const { return m_closes[letter - 'A']; }
    int openHandles() const { return m_openHandles; }
    int badCloses() const { return m_badCloses; }
    void ClearCounts();

private:
    static constexpr uintptr_t HANDLE_BASE = 0x7D000000;  // far above Wine's small handle values

    VolumeKind m_kinds[26];
    std::unordered_map<uintptr_t, VolumeHandle> m_handles;
    uintptr_t m_next = HANDLE_BASE;
    int m_opens[26] = {};
    int m_closes[26] = {};
    int m_openHandles = 0;
    int m_badCloses = 0;
};
