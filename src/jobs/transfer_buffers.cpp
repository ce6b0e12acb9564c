/*
 * Allocates two oversized arrays and hands out an aligned address inside each; a failed allocation
 * leaves null pointers instead of throwing.
 */
#include "jobs/transfer_buffers.h"

#include <cstdint>
#include <new>

namespace {

BYTE* AlignUp(BYTE* storage)
{
    if (!storage)
        return nullptr;
    auto address = reinterpret_cast<uintptr_t>(storage);
    // Rounds up to a multiple of 64: 0x1010 becomes 0x1040, skipping 48 bytes.
    uintptr_t aligned = (address + TRANSFER_BUFFER_ALIGNMENT - 1) & ~(uintptr_t{TRANSFER_BUFFER_ALIGNMENT} - 1);
    return storage + (aligned - address);
}

}  // namespace

C_TransferBuffers::C_TransferBuffers()
    : m_pFileStorage(new (std::nothrow) BYTE[ALLOCATION_SIZE]),
      m_pDeviceStorage(new (std::nothrow) BYTE[ALLOCATION_SIZE]),
      m_pFileBlock(AlignUp(m_pFileStorage)),
      m_pDeviceBlock(AlignUp(m_pDeviceStorage))
{
}

C_TransferBuffers::~C_TransferBuffers()
{
    delete[] m_pDeviceStorage;
    delete[] m_pFileStorage;
}
