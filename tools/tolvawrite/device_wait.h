// Waiting for a device to arrive or to leave, made visible: the line says what it waits
// for and counts the seconds. The bus is looked at twice a second. A device that another
// tolvawrite drives is passed over (and said once); the one that arrives is locked before
// it is handed on, so that no other run can take it in between.
#pragma once
#include <atomic>
#include <string>

#include "drive_lock.h"
#include "progress_view.h"
#include "tool_session.h"

struct WaitResult {
    char letter = 0;     // the device that arrived, now held by the lock; 0 when none did
    std::string busy;    // the letters passed over: driven by another tolvawrite
    std::string error;   // the DLL could not look, or a lock could not be made
};

// Waits until a free device is present on `drive` (0: on any drive), takes its lock in
// `lock` and gives its letter; gives up after `seconds` (0: never) or when `stop` is set.
WaitResult WaitForArrival(ToolSession& session, ProgressView& view, char drive, unsigned seconds,
                          const std::atomic<bool>& stop, const std::string& note, DriveLock& lock);
// Waits until no device is present on `drive`, or `stop` is set.
WaitResult WaitForDeparture(ToolSession& session, ProgressView& view, char drive, const std::atomic<bool>& stop);
