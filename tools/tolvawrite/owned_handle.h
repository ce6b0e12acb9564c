// A kernel handle with one owner: closed once, in the destructor; moves, never copies.
#pragma once
#include <windows.h>

#include <utility>

// Holds one handle, with null as the only empty state, so it suits calls that report failure as
// null. A moved-from object is left null and closes nothing; move assignment swaps, so the old
// handle is closed when the source object is destroyed.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : m_handle(handle) {}
    ~OwnedHandle()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    HANDLE m_handle = nullptr;
};
