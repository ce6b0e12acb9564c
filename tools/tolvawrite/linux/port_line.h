// --loop --all on Linux: a line of sockets, each USB port one socket and a --loop of its
// own, all at once. A device that arrives on a port is written by a worker of its own
// (this program again, --worker --drive PORT), at most --jobs N at a time; its PASS or
// FAIL comes in one big line with the running counts; the socket takes its next device
// once this one is taken off. A device that another run drives is passed over. The
// first Ctrl+C starts no new device and ends the line when the devices being written
// are done; a second stops their jobs at once.
#pragma once
#include <string>
#include <vector>

#include "native_session.h"

int RunPortLine(NativeSession& session, const std::vector<std::string>& args);
