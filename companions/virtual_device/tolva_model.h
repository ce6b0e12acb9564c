// What the Tolva device does with one vendor command: the loader, the memory, the storage
// areas, the erase, and the faults a test can ask for. Not thread-safe by itself: the
// virtual device calls it under its lock. Free of Windows: the USB gadget of the real
// storage tier is built on the same model.
#pragma once
#include <cstdint>
#include <string>

#include "area_file.h"
#include "device_memory.h"
#include "device_state.h"

struct ModelRequest {
    const uint8_t* cdb;  // 10 bytes (or up to 16)
    int direction;       // 1 in, 0 out
    uint8_t* data;       // the data phase, `length` bytes
    uint32_t length;
};

// Why a request itself fails; each transport tells it in its own terms.
enum class ModelError {
    None,
    IoDevice,         // the device failed the request
    InvalidFunction,  // the device does not take the command at all
    NotConnected,     // the device has left the bus
};

struct ModelAnswer {
    bool accepted;     // false: the request itself fails (DeviceIoControl FALSE)
    ModelError error;  // why, when not accepted
    uint32_t moved;   // bytes of the data phase actually moved
    uint8_t status;   // SCSI status
    bool sense = false;  // sense data to return: key, additional code and qualifier
    uint8_t senseKey = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
};

class TolvaModel {
public:
    void UseFolder(const std::string& folder);  // persistent memory, areas and state
    void SetAreaFile(int area, const std::string& path);
    void Save() const;

    ModelAnswer Execute(const ModelRequest& request);

    // One attempt to open a device letter: true when the device is on the bus.
    bool OpenRound();
    DeviceState state() const { return m_state; }
    void SetState(DeviceState state);
    void PlugInAgain() { ++m_generation; }  // off the bus and back, nothing else changed
    unsigned generation() const { return m_generation; }  // grows each time the device leaves the bus
    uint32_t programAddress() const { return m_program; }

    void SetAwayRounds(int rounds) { m_awayRounds = rounds; }
    void SetEraseBusyPolls(int polls) { m_eraseBusyPolls = polls; }

    void RefuseProbe(bool on) { m_refuseProbe = on; }
    void FailNthCommand(int n) { m_failCountdown = n; }
    // The nth request from now finds the device gone, for good: pulled off its socket.
    void PullAtNthCommand(int n) { m_pullCountdown = n; }
    void CheckConditionNthCommand(int n, uint8_t senseKey, uint8_t asc, uint8_t ascq);
    void AnswerShort(uint8_t command, uint32_t bytes);
    void AnswerStatus(uint8_t command, uint8_t status);
    void AnswerWith(uint8_t command, const uint8_t (&answer)[8]);
    void StayBusy(bool on) { m_stayBusy = on; }
    void SetLatency(double microsecondsPerCommand, double bytesPerSecond);
    void ClearFaults();

    DeviceMemory& memory() { return m_memory; }
    const DeviceMemory& memory() const { return m_memory; }
    AreaFile& area(int index) { return index == 0 ? m_area0 : m_area1; }

private:
    struct CommandFaults {
        bool shortAnswer = false;
        uint32_t shortBytes = 0;
        uint8_t status = 0;
        bool replaced = false;
        uint8_t answer[8] = {};
    };

    ModelAnswer Run(const ModelRequest& request, uint32_t length);
    ModelAnswer CheckConditionAfterData(const ModelRequest& request) const;
    ModelAnswer ShortCommand(const ModelRequest& request, uint32_t length);
    ModelAnswer BlockCommand(const ModelRequest& request, uint32_t length);
    bool FillAnswer(const uint8_t* cdb, uint8_t (&answer)[8]);
    void LeaveBus();

    DeviceState m_state = DeviceState::Loader;
    unsigned m_generation = 0;
    int m_awayLeft = 0;
    uint32_t m_address = 0;  // the last CMD_SET_ADDRESS value, advanced by block commands
    uint32_t m_program = 0;
    int m_selectedArea = -1;  // none selected since the device came on the bus
    uint32_t m_areaBase = 0;
    bool m_erasing = false;
    int m_eraseLeft = 0;

    int m_awayRounds = 0;
    int m_eraseBusyPolls = 0;
    bool m_refuseProbe = false;
    int m_failCountdown = 0;
    int m_pullCountdown = 0;
    int m_checkCountdown = 0;  // CHECK CONDITION after the data phase, command not carried out
    uint8_t m_checkSense[3] = {};
    bool m_stayBusy = false;
    double m_latencyMicroseconds = 0;
    double m_bytesPerSecond = 0;
    CommandFaults m_faults[256];

    DeviceMemory m_memory;
    AreaFile m_area0;
    AreaFile m_area1;
    std::string m_folder;  // empty: nothing persists
};
