// Several virtual Tolva devices kept in one state folder, one drive letter each, and the
// scripted arrivals and departures of devices for a production line's loop.
//
// The folder holds "devices.txt" (the devices present, one line each) and, for a loop,
// "arrivals.txt" (the devices that arrive one after another, one line each). A line is a
// drive letter followed by options:
//   fail-command N     the device's Nth command fails (a device that breaks mid-job)
//   pulled-at N        at its Nth command the device is gone for good (pulled mid-job)
//   refuse-probe       the device refuses the probe (it is never found)
//   latency US BPS     microseconds per command and bytes per second on the bus
//   away N             arrivals only: polls during which the line is empty before it
//                      arrives (default 1)
//   stays N            arrivals only: polls that see it present, from its arrival on,
//                      before it is taken away (default 2: the poll that finds it and
//                      one after its job)
// Blank lines and lines starting with '#' are skipped.
//
// Each device keeps its memory, areas and state in a folder of its own, "E\" for the
// device on E: ("arrival-N\" for the Nth arrival), so that one process drives one
// device while others drive theirs from the same state folder.
#pragma once
#include <string>
#include <vector>

#include "virtual_device.h"

struct FleetDevice {
    char letter = 0;
    int failCommand = 0;  // 0: none
    int pulledAt = 0;     // 0: never
    bool refuseProbe = false;
    double latencyMicroseconds = 0;
    double bytesPerSecond = 0;
    int away = 1;
    int stays = 2;
};

// Reads a list; empty with `error` set for a line it cannot read, and empty without an
// error for a file that does not exist.
std::vector<FleetDevice> ReadFleetFile(const std::string& path, std::string& error);
// One line of such a file.
bool ParseFleetLine(const std::string& line, FleetDevice& device, std::string& error);

// Gives `device` the faults and bus speed of `entry` and puts it on its letter.
void ApplyFleetEntry(VirtualDevice& device, const FleetDevice& entry);
