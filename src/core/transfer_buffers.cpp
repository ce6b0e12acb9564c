#include "core/transfer_buffers.h"

#include <new>

namespace core {

namespace {

uint8_t* AlignUp(uint8_t* storage)
{
    if (!storage)
        return nullptr;
    const auto address = reinterpret_cast<uintptr_t>(storage);
    const uintptr_t aligned = (address + TRANSFER_BUFFER_ALIGNMENT - 1) & ~(uintptr_t{TRANSFER_BUFFER_ALIGNMENT} - 1);
    return storage + (aligned - address);
}

}  // namespace

TransferBuffers::TransferBuffers()
    : m_fileStorage(new (std::nothrow) uint8_t[ALLOCATION_SIZE]),
      m_deviceStorage(new (std::nothrow) uint8_t[ALLOCATION_SIZE]),
      m_fileBlock(AlignUp(m_fileStorage)),
      m_deviceBlock(AlignUp(m_deviceStorage))
{
}

TransferBuffers::~TransferBuffers()
{
    delete[] m_deviceStorage;
    delete[] m_fileStorage;
}

}  // namespace core
