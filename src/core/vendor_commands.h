// VendorCommands: the Tolva device's channel and vendor command set over a transport. It
// finds the device among the USB volumes C: to Z:, holds its volume, and exchanges the
// device's 10-byte vendor commands with it: short commands with an 8-byte answer, and
// 2048-byte data blocks. Every operation returns its outcome by value.
#pragma once
#include <cstdint>
#include <optional>

#include "core/clock.h"
#include "core/device_failure.h"
#include "core/owned_volume.h"
#include "core/transport.h"

namespace core {

class VendorCommands {
public:
    // The drive indexes searched: C: to Z:; A: and B: are floppy letters, never a USB
    // volume of ours.
    static constexpr int FIRST_DRIVE = 2;
    static constexpr int LAST_DRIVE = 25;
    static constexpr int ANY_DRIVE = -1;  // RestrictSearch: no restriction

    VendorCommands(Transport& transport, Clock& clock) : m_transport(transport), m_clock(clock) {}
    VendorCommands(const VendorCommands&) = delete;
    VendorCommands& operator=(const VendorCommands&) = delete;

    // --- the channel ---
    // Scans C: to Z: and holds the first USB volume that accepts the probe; returns its
    // drive index, or -1 with the channel unchanged.
    int FindDevice();
    // Waits 100 ms, closes (with the release command) and scans again; returns drive().
    int ReopenDevice();
    // Sends the release command to a held device and closes its volume.
    void CloseDevice();
    // Restricts the searches to drive index `drive`; ANY_DRIVE lets them scan C: to Z:.
    void RestrictSearch(int drive) { m_nSearchDrive = drive; }
    // The drives among `among` (bit i for drive index i, C: to Z:, whatever the
    // restriction) where a Tolva device answers the probe now; no other drive is opened.
    // Each device found is released and closed again; the held device is sent nothing
    // and listed while its own volume still reaches the USB bus.
    uint32_t ProbeDrives(uint32_t among);
    bool HoldsDevice() const { return static_cast<bool>(m_hDevice); }
    Transport::Volume HeldVolume() const { return m_hDevice.Get(); }
    int drive() const { return m_nDrive; }
    // Holds `volume` from now; the one held before is given up, not closed: whoever
    // replaces it took it with HeldVolume.
    void AdoptVolume(Transport::Volume volume);

    // One exchange on `volume`: buffered (at most 512 bytes) or direct. Fails when the
    // request fails, runs out its time-out, or the device answers with a SCSI status other
    // than GOOD; a buffered answer longer than asked for fails too. Refused, with no
    // failed command, for a null volume, CDB or buffer.
    DeviceResult Exchange(Transport::Volume volume, const uint8_t* cdb, DataDirection direction, uint8_t* data,
                          uint32_t length, bool direct);

    // --- the vendor command set (on the held device) ---
    // One set-address, then one 2048-byte block command per started block; the buffer
    // holds the length raised to whole blocks. Each command must move its whole share
    // (2048 bytes, or what is left of the length for the last one). `moved` is the length.
    DeviceResult ReadBlocks(uint8_t* buffer, uint32_t length, uint32_t address);
    DeviceResult WriteBlocks(uint8_t* buffer, uint32_t length, uint32_t address);
    DeviceResult RunProgram(int option1, int option2, uint32_t address);
    DeviceResult SelectArea(int area, uint32_t baseSector);
    DeviceResult EraseFlash();
    DeviceResult CheckDevice();
    // The end of a transfer; its outcome changes nothing.
    void EndTransfer();

    // Whether a failed RunProgram's CMD_RUN request itself was lost (the chip may leave
    // the bus as it starts the program), rather than refused, never sent, or left
    // unanswered for its whole time-out.
    static bool RunRequestLost(const DeviceFailure& failure);

private:
    static constexpr uint32_t ANSWER_LENGTH = 8;  // every short command's answer
    using Answer = uint8_t[ANSWER_LENGTH];

    // Whether the transport puts `volume` on the USB bus and its device accepts the probe.
    bool IsTolvaVolume(Transport::Volume volume);
    // Sends the release command to `volume`; whether it arrives is not looked at.
    void Release(Transport::Volume volume);
    // One short command on `volume` with an 8-byte answer, cleared first.
    DeviceResult ShortCommand(Transport::Volume volume, uint8_t command, uint32_t parameter, Answer& answer);
    DeviceResult ShortCommand(uint8_t command, uint32_t parameter);
    DeviceResult EchoedCommand(uint8_t command, Answer& answer);
    DeviceResult TransferBlocks(uint8_t command, DataDirection direction, uint8_t* buffer, uint32_t length,
                                uint32_t address);
    static std::optional<DeviceResult> RequestFailed(const uint8_t* cdb, const Reply& reply, uint32_t startedTicks,
                                                     uint32_t endedTicks);
    static DeviceResult BlockFailure(const BlockCommands& block, const BlockReply& reply);

    Transport& m_transport;
    Clock& m_clock;
    OwnedVolume m_hDevice;           // the device's volume
    int m_nDrive = -1;               // 2..25 exactly while m_hDevice is held
    int m_nSearchDrive = ANY_DRIVE;  // the one drive searched, or ANY_DRIVE
};

}  // namespace core
