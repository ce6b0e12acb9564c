// The record of the calls that the disk entry points received, for tests to read back.
#pragma once
#include <vector>

#include "usbdisk_control.h"

class CallLog {
public:
    // Beyond this many calls nothing more is kept: a long run must not exhaust memory.
    static constexpr size_t MAX_CALLS = 1u << 20;

    void Clear() { m_calls.clear(); }
    void SetRecording(bool record) { m_recording = record; }
    // Records one call; `diskName` (Init only, may be null) is cut to fit.
    void Add(int entry, DWORD lba, DWORD count, int result, const char* diskName);
    DWORD Count() const { return static_cast<DWORD>(m_calls.size()); }
    bool Get(DWORD index, UsbDiskCall* call) const;

private:
    std::vector<UsbDiskCall> m_calls;
    bool m_recording = true;
};
