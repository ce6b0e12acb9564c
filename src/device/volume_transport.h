// C_VolumeTransport: the Windows transport of the vendor command set. A device is a drive
// letter's volume; a command travels in a SCSI pass-through request on it: buffered, in a
// record that holds the data, or direct, with the data moved in place in the caller's
// buffer. Every system call goes through volume_io.
#pragma once
#include <windows.h>

#include "core/transport.h"

class C_VolumeTransport final : public core::Transport {
public:
    // \\?\X: opened for reading and writing; null when the drive has no openable volume.
    Volume OpenVolume(int drive) override;
    // The storage stack's bus type of the volume is USB.
    bool OnUsbBus(Volume volume) override;
    // Closes the volume's handle, once, without any command.
    void CloseVolume(Volume volume) override;
    core::Reply Send(Volume volume, const core::Command& command) override;
    // The block's commands sent straight from here, one call for the whole block: they
    // follow each other at once, and each step into another layer and back costs a
    // device that answers at once a measurable share of its time.
    core::BlockReply SendBlock(Volume volume, const core::BlockCommands& block, core::Clock& clock) override;
};

// The storage property query on `device`; the descriptor's Size field gives the buffer's
// length. FALSE at once for INVALID_HANDLE_VALUE, a null handle or a null buffer.
BOOL QueryStorageDescriptor(HANDLE device, void* descriptor);
