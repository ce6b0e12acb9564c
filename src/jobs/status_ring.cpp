/*
 * Copies each text into the next slot of a circular array and posts that slot's address, so the
 * receiver has nothing to free.
 */
#include "jobs/status_ring.h"

#include <cstring>

#include "TolvaWriter.h"
#include "support/cu_string.h"

C_StatusRing::C_StatusRing() { InitializeCriticalSection(&m_lock); }

C_StatusRing::~C_StatusRing() { DeleteCriticalSection(&m_lock); }

void C_StatusRing::Post(HWND host, const char* text, LPARAM code)
{
    if (!host)
        return;
    if (!text)
        text = "";
    const size_t length = AnsiPrefixLength(text, std::strlen(text), SLOT_SIZE - 1);
    EnterCriticalSection(&m_lock);
    char* slot = m_slots[m_nNext];
    // After slot 10239 comes slot 0 again.
    m_nNext = (m_nNext + 1) % DEPTH;
    std::memcpy(slot, text, length);
    slot[length] = '\0';
    // PostMessageA returns without waiting for the host.
    PostMessageA(host, WM_DOWNLOAD_STATUS, reinterpret_cast<WPARAM>(slot), code);
    LeaveCriticalSection(&m_lock);
}
