#include "jobs/status_ring.h"

#include <cstring>

#include "TolvaWriter.h"
#include "jobs/waiting_threads.h"
#include "support/cu_string.h"

bool C_StatusRing::Post(HWND host, const char* text, LPARAM code, const std::atomic<BYTE>* cancel)
{
    if (!host)
        return false;
    if (!text)
        text = "";
    const size_t length = AnsiPrefixLength(text, std::strlen(text), SLOT_SIZE - 1);
    Taken taken;
    {
        CLock lock(m_lock);
        taken = Take(text, length);
    }
    const bool posted = PostUntilTaken(host, reinterpret_cast<WPARAM>(m_slots[taken.slot]), code, cancel);
    if (!posted) {
        CLock lock(m_lock);
        GiveBack(taken);
    }
    return posted;
}

C_StatusRing::Taken C_StatusRing::Take(const char* text, size_t length)
{
    const unsigned long long take = ++m_nTakes;
    if (m_nLast != NONE) {
        const char* last = m_slots[m_nLast];
        if (std::strlen(last) == length && std::memcmp(last, text, length) == 0)
            return {m_nLast, false, m_nLast, take};
    }
    const Taken taken{m_nNext, true, m_nLast, take};
    std::memcpy(m_slots[m_nNext], text, length);
    m_slots[m_nNext][length] = '\0';
    m_nLast = m_nNext;
    m_nNext = (m_nNext + 1) % DEPTH;
    return taken;
}

void C_StatusRing::GiveBack(const Taken& taken)
{
    // Only while no post has taken a slot since, or shared this one: a message that
    // went out may point at it.
    if (!taken.fresh || taken.take != m_nTakes)
        return;
    m_nNext = taken.slot;
    m_nLast = taken.lastBefore;
}

bool C_StatusRing::PostUntilTaken(HWND host, WPARAM slot, LPARAM code, const std::atomic<BYTE>* cancel)
{
    if (PostMessageA(host, WM_DOWNLOAD_STATUS, slot, code))
        return true;
    DWORD refusal = GetLastError();
    // The reader is asked for only once a post has failed: under Wine the question is a
    // round trip to the server, and a job posts after every block.
    const DWORD reader = cancel ? GetWindowThreadProcessId(host, nullptr) : 0;
    const bool patient = cancel && reader != GetCurrentThreadId();
    for (;;) {
        // Only a full queue empties by waiting; any other refusal stays. A reader that
        // waits inside this library for the job empties nothing until the job has ended.
        if (!patient || refusal != ERROR_NOT_ENOUGH_QUOTA || *cancel || !IsWindow(host) ||
            IsWaitingInLibrary(reader))
            return false;
        Sleep(RETRY_MS);
        if (PostMessageA(host, WM_DOWNLOAD_STATUS, slot, code))
            return true;
        refusal = GetLastError();
    }
}
