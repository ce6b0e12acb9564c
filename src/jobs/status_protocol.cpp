#include "jobs/status_protocol.h"

#include "jobs/status_ring.h"

namespace {

// Both jobs and the exports post through the one ring.
C_StatusRing g_statusRing;

}  // namespace

bool PostStatusToHost(HWND host, const char* text, LPARAM code) { return g_statusRing.Post(host, text, code, nullptr); }

bool PostStatusUntilTaken(HWND host, const char* text, LPARAM code, const std::atomic<BYTE>& cancel)
{
    return g_statusRing.Post(host, text, code, &cancel);
}
