// C_USBCmd: the channel to a Tolva device, the Windows shell of the core's vendor command
// set. It finds the device among the USB volumes C: to Z:, holds its volume handle, and
// exchanges the device's 10-byte vendor commands with it through SCSI pass-through
// requests (C_VolumeTransport): buffered for short commands with an 8-byte answer, direct
// for 2048-byte data blocks. On top of the channel: the vendor command set (block
// transfers at an address, starting loaded code, area selection, flash erase, the link
// check and the end of a transfer).
#pragma once
#include <windows.h>

#include "core/storage_units.h"
#include "core/vendor_commands.h"
#include "device/system_clock.h"
#include "device/usb_failure.h"
#include "device/volume_transport.h"
#include "framework/handle.h"

constexpr int CDB_LENGTH = core::CDB_LENGTH;
// What one block command moves; a transfer is sent in whole blocks of this length.
constexpr DWORD CHANNEL_BLOCK_LENGTH = core::CHANNEL_BLOCK_LENGTH;

class C_USBCmd {
public:
    // The drive indexes searched: C: to Z:; A: and B: are floppy letters, never a USB
    // volume of ours.
    static constexpr int FIRST_DRIVE = core::VendorCommands::FIRST_DRIVE;
    static constexpr int LAST_DRIVE = core::VendorCommands::LAST_DRIVE;
    static constexpr int ANY_DRIVE = core::VendorCommands::ANY_DRIVE;  // RestrictSearch: no restriction

    C_USBCmd() = default;
    virtual ~C_USBCmd();  // closes a held handle without sending any command
    C_USBCmd(const C_USBCmd&) = delete;
    C_USBCmd& operator=(const C_USBCmd&) = delete;

    // --- the channel ---
    // Scans C: to Z: and holds the first USB volume that accepts the probe; returns its
    // drive index (2 for C: ... 25 for Z:), or -1 with the channel unchanged.
    int FindDevice() { return m_commands.FindDevice(); }
    // Waits 100 ms, closes (with the release command) and scans again; returns m_nDrive.
    int ReopenDevice() { return m_commands.ReopenDevice(); }
    // Sends the release command to a held device and closes its handle.
    void CloseDevice() { m_commands.CloseDevice(); }
    // Restricts the searches to drive index `drive` (2..25); ANY_DRIVE lets them scan C:
    // to Z:.
    void RestrictSearch(int drive) { m_commands.RestrictSearch(drive); }
    // The drives among `among` (bit i for drive index i, C: to Z:, whatever the
    // restriction) where a Tolva device answers the probe now. No other drive is opened.
    // Each device found is released and closed again; the held device is sent nothing
    // and listed while its own handle still reaches a USB volume.
    DWORD ProbeDrives(DWORD among) { return m_commands.ProbeDrives(among); }
    // Buffered exchange: `length` at most 512; direction 1 in, 0 out. Fails when the
    // request fails or the device answers with a SCSI status other than GOOD.
    BOOL SendCommand(HANDLE device, const BYTE* cdb, int direction, void* data, DWORD length, DWORD* moved);
    // Direct exchange: the data moves in place, in the caller's buffer. Fails as the
    // buffered one does, whatever count the device reports with its status.
    BOOL SendCommandDirect(HANDLE device, const BYTE* cdb, int direction, void* data, DWORD length, DWORD* moved);
    // Storage property query; the descriptor's Size field gives the buffer's length.
    BOOL QueryDeviceDescriptor(HANDLE device, void* descriptor) { return QueryStorageDescriptor(device, descriptor); }
    HANDLE GetHandle() const;
    // The channel owns `device` from now. The handle it held is given up, not closed:
    // whoever replaces it took it with GetHandle.
    void SetHandle(HANDLE device) { m_commands.AdoptVolume(CHandle::IsValid(device) ? device : nullptr); }

    // --- the vendor command set (on the held device) ---
    // One set-address, then one 2048-byte block command per started block; the buffer
    // holds the length raised to whole blocks. Each command must move its whole share
    // (2048 bytes, or what is left of the length for the last one). The count is written
    // only on success, and then it is the length.
    BOOL ReadBlocks(void* buffer, DWORD length, DWORD address, DWORD* bytesRead);
    BOOL WriteBlocks(void* buffer, DWORD length, DWORD address, DWORD* bytesWritten);
    BOOL RunProgram(int option1, int option2, DWORD address);
    // After a failed RunProgram: whether the CMD_RUN request itself was lost (the chip
    // may leave the bus as it starts the program), rather than refused, never sent, or
    // left unanswered for its whole time-out.
    bool RunRequestLost() const { return core::VendorCommands::RunRequestLost(m_lastFailure); }
    BOOL SelectArea(int area, DWORD baseSector);
    BOOL EraseFlash();
    BOOL CheckDevice();
    BOOL EndTransfer();  // always TRUE

    // The core's command set itself, on the same channel: every operation's outcome by
    // value, for the job's runner.
    core::VendorCommands& commands() { return m_commands; }

    // The command that failed the last failed operation of the command set above, with
    // the device's status and sense data: what that operation returned. Each of those
    // operations replaces it with its own outcome; the commands whose outcome nobody reads
    // (the probes of a search, the release, the end of a transfer) return none.
    const C_USBFailure& LastFailure() const { return m_lastFailure; }
    void ClearLastFailure() { m_lastFailure = {}; }

private:
    // Keeps an operation's failure as the last one (none when it succeeded); its result.
    BOOL Kept(const core::DeviceResult& result);
    BOOL Exchanged(HANDLE device, const BYTE* cdb, int direction, void* data, DWORD length, DWORD* moved,
                   bool direct);

    C_VolumeTransport m_transport;
    C_SystemClock m_clock;
    core::VendorCommands m_commands{m_transport, m_clock};  // holds the device's volume
    C_USBFailure m_lastFailure;
};
