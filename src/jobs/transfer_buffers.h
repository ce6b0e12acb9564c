// C_TransferBuffers: the two block buffers of one transfer step, allocated together
// when the step starts and released when it ends, so that no block allocates.
#pragma once
#include <windows.h>

#include <cstddef>

#include "core/storage_units.h"

constexpr DWORD TRANSFER_BLOCK_SIZE = core::TRANSFER_BLOCK_SIZE;
// The storage adapter moves the direct pass-through blocks in place: their buffers
// must sit on its alignment, which 64 bytes covers.
constexpr size_t TRANSFER_BUFFER_ALIGNMENT = 64;

class C_TransferBuffers {
public:
    C_TransferBuffers();
    ~C_TransferBuffers();
    C_TransferBuffers(const C_TransferBuffers&) = delete;
    C_TransferBuffers& operator=(const C_TransferBuffers&) = delete;

    bool IsAllocated() const { return m_pFileBlock && m_pDeviceBlock; }
    // What is read from the file and written to the device.
    BYTE* FileBlock() const { return m_pFileBlock; }
    // What the device returns.
    BYTE* DeviceBlock() const { return m_pDeviceBlock; }

private:
    static constexpr size_t ALLOCATION_SIZE = TRANSFER_BLOCK_SIZE + TRANSFER_BUFFER_ALIGNMENT;

    BYTE* m_pFileStorage;    // owned
    BYTE* m_pDeviceStorage;  // owned
    BYTE* m_pFileBlock;      // inside m_pFileStorage
    BYTE* m_pDeviceBlock;    // inside m_pDeviceStorage
};
