// The virtual Tolva device: a model of the device and of the volumes around it, attached
// at a module's import table (CreateFileA, DeviceIoControl, CloseHandle), so that code
// looking for the device among the drive letters finds this one.
//
// The volumes "\\?\C:" to "\\?\Z:" are answered here; every other path, and every handle
// not handed out here, passes straight through to the real functions. Each letter is
// absent (the default), a non-USB volume, a USB volume that refuses every vendor command,
// or the device.
//
// The device starts in its loader: CMD_SET_ADDRESS and the block commands move 2048-byte
// blocks to and from its memory at byte addresses; CMD_RUN starts the program at the set
// address and the device leaves the bus: handles opened before fail every request, and
// its letters refuse to open for a configurable number of rounds (one round = one attempt
// to open a device letter), or for ever. Then it is back, running the program, which
// serves the storage areas: CMD_SELECT_AREA picks area 0 (base sector 0) or area 1 (base
// sector = the preceding CMD_SET_ADDRESS value); block commands then address 512-byte
// sectors, the block at set address A landing at byte (base + A) * 512 of the area's file.
// Until an area is selected the running program also takes blocks into memory, so that a
// later job can load and start a program again. CMD_ERASE / CMD_ERASE_STATUS erase area 1
// after a configurable number of busy answers.
//
// Thread-safe: the code under test calls it on its worker thread while the test reads
// the records. One VirtualDevice is active at a time; several modules may be attached.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device_state.h"

enum class VolumeKind {
    Absent,        // opening the letter fails
    NonUsb,        // a fixed disk on another bus; refuses vendor commands
    RefusesProbe,  // a USB volume that refuses every vendor command
    Device,        // the Tolva device
};


// One pass-through request that reached a volume of the virtual device.
struct CommandRecord {
    uint8_t header[44];      // the request's SCSI_PASS_THROUGH(_DIRECT) header as sent
    uint8_t cdb[10];
    int direction;           // DataIn of the request: 1 in, 0 out
    uint32_t length;         // DataTransferLength asked for
    bool direct;             // IOCTL_SCSI_PASS_THROUGH_DIRECT
    uint32_t inLength;       // nInBufferSize of the request
    uint32_t outLength;      // nOutBufferSize of the request
    std::vector<uint8_t> data;  // data out as the device received it
    char drive;              // letter of the handle, 'C'..'Z'
    bool result;             // what DeviceIoControl returned
    uint32_t moved;          // DataTransferLength returned
    uint8_t scsiStatus;      // ScsiStatus returned
};

// One CreateFileA call for a volume path "\\?\X:" (A: and B: included: they pass through).
struct OpenRecord {
    char drive;
    DWORD access;
    DWORD share;
    DWORD disposition;
    DWORD flags;
    bool opened;
};

constexpr int NEVER_COMES_BACK = -1;

class VirtualDevice {
public:
    // Memory and state in this process; the areas in fresh temporary files, removed at the end.
    VirtualDevice();
    // Memory, both areas and the device state (loader or running) live in files in
    // `folder`, so that successive processes see what earlier ones wrote.
    explicit VirtualDevice(const std::string& folder);
    ~VirtualDevice();  // detaches from every module
    VirtualDevice(const VirtualDevice&) = delete;
    VirtualDevice& operator=(const VirtualDevice&) = delete;

    // Patches CreateFileA, DeviceIoControl and CloseHandle of `module`; false when the
    // module imports none of them.
    bool Attach(HMODULE module);

    // --- configuration ---
    void SetVolume(char letter, VolumeKind kind);
    void SetAreaFile(int area, const std::string& path);  // before any command
    void SetState(DeviceState state);                      // Loader or Running
    // The device is taken off and put back in the same state: the handles opened before
    // no longer reach it (nor the storage stack's answers about it).
    void PlugInAgain();
    void SetAwayRounds(int rounds);                        // or NEVER_COMES_BACK
    void SetEraseBusyPolls(int polls);
    void SetRecording(bool on);  // off: no records, no allocation per command
    // Every command that reaches the device, as a line of text in `path` (see command_log.h).
    bool SetCommandLog(const std::string& path);

    // --- faults (each stays until ClearFaults) ---
    void RefuseProbe(bool on);                                // device letters refuse LINK_PROBE
    void FailNthCommand(int n);                               // the nth request from now fails
    void PullAtNthCommand(int n);                             // the nth request from now finds the
                                                              // device gone, and it never comes back
    // The nth request from now (0: none) takes its whole data phase and answers CHECK
    // CONDITION with fixed-format sense data: a block written is not stored, a read puts
    // no device data into the buffer, the count comes back whole.
    void CheckConditionNthCommand(int n, uint8_t senseKey, uint8_t asc, uint8_t ascq);
    // Moves only `bytes`; a count above the length asked for is reported, not moved.
    void AnswerShort(uint8_t command, uint32_t bytes);
    void AnswerStatus(uint8_t command, uint8_t scsiStatus);   // non-zero SCSI status
    void AnswerWith(uint8_t command, const uint8_t (&answer)[8]);  // replaces the answer
    void StayBusy(bool on);                                   // erase never finishes
    void SetLatency(double microsecondsPerCommand, double bytesPerSecond);
    void ClearFaults();

    // --- what happened ---
    DeviceState state() const;
    uint32_t programAddress() const;  // where CMD_RUN started the program
    std::vector<uint8_t> Memory(uint32_t address, uint32_t length) const;
    std::vector<uint8_t> Area(int area, uint64_t offset, uint32_t length) const;
    void WriteArea(int area, uint64_t offset, const std::vector<uint8_t>& bytes);
    std::vector<CommandRecord> commands() const;
    std::vector<OpenRecord> openCalls() const;
    void ClearRecords();
    int opens(char letter) const;   // successful opens
    int closes(char letter) const;  // closes of handles handed out for the letter
    int openHandles() const;        // handed out and not yet closed
    int badCloses() const;          // closes of handles already closed
    int queries(char letter) const; // storage property queries
    std::vector<DWORD> queryLengths() const;  // output length of every query, in order

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
