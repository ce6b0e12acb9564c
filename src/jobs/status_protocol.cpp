#include "jobs/status_protocol.h"

#include "jobs/status_ring.h"

namespace {

// Both jobs and the exports post through the one ring.
C_StatusRing g_statusRing;

}  // namespace

void PostStatusToHost(HWND host, const char* text, LPARAM code) { g_statusRing.Post(host, text, code); }
