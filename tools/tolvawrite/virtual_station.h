// --virtual DIR: virtual Tolva devices in place of real ones, attached at the loaded
// DLL's imports of CreateFileA, DeviceIoControl and CloseHandle (and at the tool's own,
// so that its look at a drive's descriptor sees them too). Nothing else of the DLL is
// touched. The clock stays real: a device only takes a short while to come back after it
// starts the boot loader. Unplugged, no device is on any drive letter: every search of
// the DLL fails, and the clock of the DLL is a fake one, so that its 20 one-second waits
// for the device pass at once.
//
// DIR is one device on E: keeping its memory, areas and state in DIR itself, or, when it
// holds "devices.txt" or "arrivals.txt", a station of several (device_fleet.h). One
// process drives one device: the others are off its bus.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device_fleet.h"
#include "fake_clock.h"
#include "virtual_device.h"

class VirtualStation {
public:
    // `commandLog`: a file for the driven device's command log (command_log.h), or empty.
    VirtualStation(HMODULE dll, const std::string& folder, bool unplugged, const std::string& commandLog);
    VirtualStation(const VirtualStation&) = delete;
    VirtualStation& operator=(const VirtualStation&) = delete;

    // Empty when the devices are attached, else the reason.
    const std::string& error() const { return m_error; }

    // Every device of the station on its letter, for a look at which are present.
    void ShowAll();
    // Only the device on `letter`, with its own state and faults, for driving it.
    void Drive(char letter);
    // The lock file that keeps two processes from driving the station's device on `letter`.
    std::string LockPath(char letter) const;

    // Arrivals and departures follow a script: each look at the bus is one poll of it.
    bool scripted() const { return !m_arrivals.empty(); }
    void Poll();

    // A line of sockets (--loop --all): each drive letter's arrivals follow a script of
    // their own, all at once; a device stays (its "stays" polls) only while `busy` says
    // its socket is not being written, and leaves only after its job.
    void UseSockets(std::function<bool(char letter)> busy);
    // The arrival (1 for the first line of arrivals.txt) now present on `letter`; 0: none.
    size_t ArrivalOn(char letter) const;
    // A worker's device: arrival `number`, present now, with its own state and faults.
    std::string Arrive(size_t number);

private:
    // One socket's script: its arrivals, in order, by their index in m_arrivals.
    struct Socket {
        std::vector<size_t> arrivals;
        size_t next = 0;
        bool present = false;
        int pollsLeft = 0;
    };

    void Replace(const std::string& folder);
    void PollSockets();
    const FleetDevice* Find(char letter) const;

    HMODULE m_dll;  // not owned
    std::string m_folder;
    bool m_unplugged;
    std::string m_commandLog;
    bool m_fleet = false;  // a station of several, not the one device in DIR
    std::string m_error;
    std::vector<FleetDevice> m_devices;
    std::vector<FleetDevice> m_arrivals;
    size_t m_next = 0;      // the arrival now due or present
    bool m_present = false;
    int m_pollsLeft = 0;
    std::unique_ptr<VirtualDevice> m_device;
    std::unique_ptr<FakeClock> m_clock;  // unplugged only
    std::map<char, Socket> m_sockets;    // --loop --all only
    std::function<bool(char letter)> m_socketBusy;
};
