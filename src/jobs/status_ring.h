// C_StatusRing: the texts of the status messages to hosts. A message points at a slot of
// the ring that holds its text, and that slot is not written again until DEPTH - 1 later
// texts have gone out: a host that reads a message late still reads that message's text.
#pragma once
#include <windows.h>

#include <atomic>

#include "framework/lock.h"
#include "jobs/status_protocol.h"

class C_StatusRing {
public:
    static constexpr size_t SLOT_SIZE = STATUS_TEXT_BYTES;
    // A Windows thread's queue holds at most 10,000 posted messages by default, and a job
    // uses a few dozen texts: any message still waiting, or being handled, reads its own.
    static constexpr unsigned DEPTH = 10240;
    // How long a post that must not be lost waits before it tries again.
    static constexpr DWORD RETRY_MS = 10;

    C_StatusRing() = default;
    C_StatusRing(const C_StatusRing&) = delete;
    C_StatusRing& operator=(const C_StatusRing&) = delete;

    // Posts WM_DOWNLOAD_STATUS with `code` and the slot of `text` (null: empty; cut to 511
    // bytes, never inside a double-byte character) to `host`. A text equal to the one that
    // went out last shares its slot; another takes the next slot, and gives it back when
    // its post does not go out. With `cancel`, a post that the host's full queue refuses
    // is tried again every RETRY_MS until it goes out, the window is gone, *cancel is set
    // or the window's thread waits inside this library, without a limit, for a job;
    // without, it is tried once. A window of the posting thread is tried once too:
    // nobody would empty its queue meanwhile. A null window gets nothing and uses no
    // slot: a null handle would post to the calling thread. No lock is held while
    // posting. Returns whether the message went out.
    bool Post(HWND host, const char* text, LPARAM code, const std::atomic<BYTE>* cancel);

private:
    static constexpr unsigned NONE = DEPTH;

    // The slot a post uses, and what to give back if the post does not go out.
    struct Taken {
        unsigned slot;
        bool fresh;             // written for this post
        unsigned lastBefore;    // the latest text's slot before it
        unsigned long long take;  // this take's number
    };
    Taken Take(const char* text, size_t length);
    void GiveBack(const Taken& taken);
    static bool PostUntilTaken(HWND host, WPARAM slot, LPARAM code, const std::atomic<BYTE>* cancel);

    // Slots are taken in one order, whichever thread posts.
    CCriticalSection m_lock;
    unsigned m_nNext = 0;          // the slot for the next new text; guarded by m_lock
    unsigned m_nLast = NONE;       // the slot of the latest text; guarded by m_lock
    unsigned long long m_nTakes = 0;  // takes so far, shared or fresh; guarded by m_lock
    // No initialiser: each slot is written before its message is posted, and loading the
    // library touches none of the ring's pages (each is committed when first used).
    char m_slots[DEPTH][SLOT_SIZE];
};
