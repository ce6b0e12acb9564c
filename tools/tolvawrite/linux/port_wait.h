// Waiting for a device to arrive on a port or to leave it, made visible: the line says
// what it waits for and counts the seconds. The ports are looked at twice a second; a
// port found without a Tolva device is probed again only after a few seconds (a disk's
// node can come before its device answers), so a plain stick is not sent a probe twice a
// second. A device that another tolvawrite drives is passed over (and said once); the
// one that arrives is locked before it is handed on.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "native_session.h"
#include "port_lock.h"
#include "progress_view.h"

struct PortArrival {
    bool found = false;
    PortDevice device;               // found: the device, now held by the lock
    std::vector<std::string> busy;   // the ports passed over: driven by another tolvawrite
    std::string error;               // the library could not look, or a lock could not be made
};

// Waits until a free device is present on `port` (empty: on any port), takes its lock in
// `lock`; gives up after `seconds` (0: never) or when `stop` is set. `note` ends the
// waiting line.
PortArrival WaitForPort(NativeSession& session, ProgressView& view, PortLock& lock, const std::atomic<bool>& stop,
                        const std::string& port, unsigned seconds, const std::string& note);

// Waits until no disk is on `port` (sysfs alone: nothing is sent), or `stop` is set.
void WaitForDeparture(NativeSession& session, ProgressView& view, const std::string& port,
                      const std::atomic<bool>& stop);

// "the device on 1-1 is being driven by another tolvawrite".
std::string BusyReason(const std::string& port);
