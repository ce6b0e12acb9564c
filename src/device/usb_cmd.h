// C_USBCmd: the channel to a Tolva device. It finds the device among the USB volumes
// C: to Z:, holds its volume handle, and exchanges the device's 10-byte vendor commands
// with it through SCSI pass-through requests: buffered for short commands with an
// 8-byte answer, direct for 2048-byte data blocks. On top of the channel: the vendor
// command set (block transfers at an address, starting loaded code, area selection,
// flash erase, the link check and the end of a transfer).
#pragma once
#include <windows.h>

#include "core/storage_units.h"
#include "device/usb_failure.h"
#include "framework/handle.h"

constexpr int CDB_LENGTH = 10;
// What one block command moves; a transfer is sent in whole blocks of this length.
constexpr DWORD CHANNEL_BLOCK_LENGTH = core::CHANNEL_BLOCK_LENGTH;

class C_USBCmd {
public:
    // The drive indexes searched: C: to Z:; A: and B: are floppy letters, never a USB
    // volume of ours.
    static constexpr int FIRST_DRIVE = 2;
    static constexpr int LAST_DRIVE = 25;
    static constexpr int ANY_DRIVE = -1;  // RestrictSearch: no restriction

    C_USBCmd() = default;
    virtual ~C_USBCmd();  // closes a held handle without sending any command
    C_USBCmd(const C_USBCmd&) = delete;
    C_USBCmd& operator=(const C_USBCmd&) = delete;

    // --- the channel ---
    // Scans C: to Z: and holds the first USB volume that accepts the probe; returns its
    // drive index (2 for C: ... 25 for Z:), or -1 with the channel unchanged.
    int FindDevice();
    // Waits 100 ms, closes (with the release command) and scans again; returns m_nDrive.
    int ReopenDevice();
    // Sends the release command to a held device and closes its handle.
    void CloseDevice();
    // Restricts the searches to drive index `drive` (2..25); ANY_DRIVE lets them scan C:
    // to Z:.
    void RestrictSearch(int drive) { m_nSearchDrive = drive; }
    // The drives where a Tolva device answers the probe now, bit i for drive index i, in
    // the whole of C: to Z: whatever the restriction. Each device found is released and
    // closed again; the held device is sent nothing and listed while its own handle still
    // reaches a USB volume.
    DWORD ProbeDrives();
    // Buffered exchange: `length` at most 512; direction 1 in, 0 out. Fails when the
    // request fails or the device answers with a SCSI status other than GOOD.
    BOOL SendCommand(HANDLE device, const BYTE* cdb, int direction, void* data, DWORD length, DWORD* moved);
    // Direct exchange: the data moves in place, in the caller's buffer. Fails as the
    // buffered one does, whatever count the device reports with its status.
    BOOL SendCommandDirect(HANDLE device, const BYTE* cdb, int direction, void* data, DWORD length, DWORD* moved);
    // Storage property query; the descriptor's Size field gives the buffer's length.
    BOOL QueryDeviceDescriptor(HANDLE device, void* descriptor);
    HANDLE GetHandle() const { return m_hDevice.Get(); }
    // The channel owns `device` from now. The handle it held is given up, not closed:
    // whoever replaces it took it with GetHandle.
    void SetHandle(HANDLE device)
    {
        m_hDevice.Release();
        m_hDevice.Reset(device);
    }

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
    bool RunRequestLost() const;
    BOOL SelectArea(int area, DWORD baseSector);
    BOOL EraseFlash();
    BOOL CheckDevice();
    BOOL EndTransfer();  // always TRUE

    // The command that failed the last failed operation of the command set above, with
    // the device's status and sense data. Each of those operations clears it as it
    // starts; the commands whose outcome nobody reads (the probes of a search, the
    // release, the end of a transfer) leave it as it is.
    const C_USBFailure& LastFailure() const { return m_lastFailure; }
    void ClearLastFailure() { m_lastFailure = {}; }

private:
    // The vendor command set: byte 0 of every command, byte 1 the command.
    static constexpr BYTE VENDOR_OPCODE = 0x06;
    static constexpr BYTE CMD_LINK = 0x51;
    static constexpr BYTE CMD_ERASE = 0x53;
    static constexpr BYTE CMD_SET_ADDRESS = 0x55;
    static constexpr BYTE CMD_ERASE_STATUS = 0x56;
    static constexpr BYTE CMD_RUN = 0x60;
    static constexpr BYTE CMD_SELECT_AREA = 0x62;
    static constexpr BYTE CMD_READ_BLOCK = 0x71;
    static constexpr BYTE CMD_WRITE_BLOCK = 0x72;
    // Sub-codes of CMD_LINK, in byte 2.
    static constexpr BYTE LINK_PROBE = 1;
    static constexpr BYTE LINK_RELEASE = 2;
    static constexpr BYTE LINK_CHECK = 3;
    static constexpr BYTE LINK_END = 4;
    static constexpr DWORD ANSWER_LENGTH = 8;  // every short command's answer

    static bool IsOpen(HANDLE device) { return CHandle::IsValid(device); }
    static bool ExchangeAllowed(HANDLE device, const BYTE* cdb, int direction, const void* data);
    static void BuildCdb(BYTE (&cdb)[CDB_LENGTH], BYTE command, DWORD parameter);
    bool HoldsDevice() const { return static_cast<bool>(m_hDevice); }
    // Whether the storage stack says `volume` is on the USB bus; sends the device nothing.
    bool IsUsbVolume(HANDLE volume, BYTE* descriptor);
    bool IsTolvaVolume(HANDLE volume, BYTE* descriptor);
    // Opens the volume of drive index `drive`; an empty handle when it has none.
    static CHandle OpenDrive(int drive);
    // Sends the release command to `device`; whether it arrives is not looked at, and the
    // last failure stays as it was.
    void Release(HANDLE device);
    void Hold(CHandle volume, int drive);
    // One short command on `device` with an 8-byte answer, cleared first.
    BOOL ShortCommand(HANDLE device, BYTE command, DWORD parameter, BYTE (&answer)[ANSWER_LENGTH], DWORD* moved);
    BOOL ShortCommand(BYTE command, DWORD parameter);
    BOOL TransferBlocks(BYTE command, int direction, void* buffer, DWORD length, DWORD address, DWORD* count);
    // Records a failure of the command `cdb`: false, for the caller to return.
    BOOL Failed(const BYTE* cdb, const C_USBFailure& failure);
    // Records an answer of `moved` bytes that did not pass its test: false.
    BOOL AnswerFailed(BYTE command, DWORD moved);
    BOOL EchoedCommand(BYTE command, BYTE (&answer)[ANSWER_LENGTH]);

    CHandle m_hDevice;  // the device's volume
    int m_nDrive = -1;                         // 2..25 exactly while m_hDevice is valid
    int m_nSearchDrive = ANY_DRIVE;            // the one drive searched, or ANY_DRIVE
    C_USBFailure m_lastFailure;
};
