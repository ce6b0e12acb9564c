// --loop --all: a line of sockets, each a --loop of its own, all at once. Every drive
// letter is a socket: a device that arrives on one is written by a worker of its own
// (this program again, --worker --drive X:), at most --jobs N at a time; its PASS or
// FAIL comes in one big line with the running counts; the socket takes its next device
// once this one is taken off. A device that another run drives is passed over. The
// first Ctrl+C starts no new device and ends the line when the devices being written
// are done; a second stops their jobs at once.
#pragma once
#include <string>
#include <vector>

#include "tool_session.h"

int RunLine(ToolSession& session, const std::vector<std::string>& args);
