// C_StatusRing: the texts of the status messages to hosts. Each message gets a slot of
// its own, so that its text stays as it was posted while later messages are posted: a
// host that reads a message late still reads that message's text, not a later one's.
#pragma once
#include <windows.h>

class C_StatusRing {
public:
    static constexpr size_t SLOT_SIZE = 512;  // a text of at most 511 bytes and its NUL
    // A slot is written again only by the DEPTH-th message after its own, that is after
    // DEPTH - 1 later messages have been posted. A Windows thread's queue holds at most
    // 10,000 posted messages by default: any message still waiting there, or being
    // handled, points at its own text.
    static constexpr unsigned DEPTH = 10240;

    C_StatusRing();
    ~C_StatusRing();
    C_StatusRing(const C_StatusRing&) = delete;
    C_StatusRing& operator=(const C_StatusRing&) = delete;

    // Copies `text` (null: empty; cut to 511 bytes, never inside a double-byte
    // character) into the next slot and posts WM_DOWNLOAD_STATUS with the slot's address
    // and `code` to `host`. A null window gets nothing and uses no slot: a null handle
    // would post to the calling thread.
    void Post(HWND host, const char* text, LPARAM code);

private:
    // Slots are taken and posted in one order, whichever thread posts: the slot order
    // is the order in which hosts receive the messages.
    CRITICAL_SECTION m_lock;
    unsigned m_nNext = 0;  // the slot of the next message; guarded by m_lock
    // No initialiser: each slot is written before its message is posted, and loading the
    // library touches none of the ring's pages (each is committed when first used).
    char m_slots[DEPTH][SLOT_SIZE];
};
