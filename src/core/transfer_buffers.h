// TransferBuffers: the two block buffers of one step, allocated together when the step
// starts and released when it ends, so that no block allocates: what is read from the
// file and sent, and what the device or disk returns.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/storage_units.h"

namespace core {

// The storage adapter moves the direct pass-through blocks in place: their buffers must
// sit on its alignment, which 64 bytes covers.
constexpr size_t TRANSFER_BUFFER_ALIGNMENT = 64;

class TransferBuffers {
public:
    TransferBuffers();
    ~TransferBuffers();
    TransferBuffers(const TransferBuffers&) = delete;
    TransferBuffers& operator=(const TransferBuffers&) = delete;

    bool IsAllocated() const { return m_fileBlock && m_deviceBlock; }
    // What is read from the file and written to the device or disk.
    uint8_t* FileBlock() const { return m_fileBlock; }
    // What the device or disk returns.
    uint8_t* DeviceBlock() const { return m_deviceBlock; }

private:
    static constexpr size_t ALLOCATION_SIZE = TRANSFER_BLOCK_SIZE + TRANSFER_BUFFER_ALIGNMENT;

    uint8_t* m_fileStorage;    // owned
    uint8_t* m_deviceStorage;  // owned
    uint8_t* m_fileBlock;      // inside m_fileStorage
    uint8_t* m_deviceBlock;    // inside m_deviceStorage
};

}  // namespace core
