// Waiting for a device to arrive or to leave, made visible: the line says what it waits
// for and counts the seconds. The bus is looked at twice a second.
#pragma once
#include <atomic>
#include <string>

#include "progress_view.h"
#include "tool_session.h"

struct WaitResult {
    char letter = 0;     // the device that arrived; 0 when none did
    std::string error;   // the DLL could not look
};

// Waits until a device is present on `drive` (0: on any drive) and gives its letter;
// gives up after `seconds` (0: never) or when `stop` is set.
WaitResult WaitForArrival(ToolSession& session, ProgressView& view, char drive, unsigned seconds,
                          const std::atomic<bool>& stop, const std::string& note);
// Waits until no device is present on `drive`, or `stop` is set.
WaitResult WaitForDeparture(ToolSession& session, ProgressView& view, char drive, const std::atomic<bool>& stop);
