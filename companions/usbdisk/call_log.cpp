/*
 * Appends calls to a bounded list in order of arrival and copies them out by index.
 */
#include "call_log.h"

#include <cstring>

void CallLog::Add(int entry, DWORD lba, DWORD count, int result, const char* diskName)
{
    if (!m_recording || m_calls.size() >= MAX_CALLS)
        return;
    UsbDiskCall call = {};
    call.entry = entry;
    call.lba = lba;
    call.count = count;
    call.result = result;
    if (diskName) {
        // At most 259 bytes are copied, so the zeroed record keeps its terminating null.
        size_t n = strnlen(diskName, sizeof(call.diskName) - 1);
        std::memcpy(call.diskName, diskName, n);
    }
    m_calls.push_back(call);
}

bool CallLog::Get(DWORD index, UsbDiskCall* call) const
{
    if (!call || index >= m_calls.size())
        return false;
    *call = m_calls[index];
    return true;
}
