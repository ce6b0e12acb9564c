// OwnedVolume: a volume the transport opened, closed through it once, when the owner lets
// go of it. It moves, never copies; a moved-from owner holds nothing.
#pragma once
#include <utility>

#include "core/transport.h"

namespace core {

class OwnedVolume {
public:
    OwnedVolume() = default;
    OwnedVolume(Transport& transport, Transport::Volume volume) : m_transport(&transport), m_volume(volume) {}
    ~OwnedVolume() { Reset(); }
    OwnedVolume(const OwnedVolume&) = delete;
    OwnedVolume& operator=(const OwnedVolume&) = delete;
    OwnedVolume(OwnedVolume&& other) noexcept
        : m_transport(other.m_transport), m_volume(std::exchange(other.m_volume, nullptr))
    {
    }
    // Closes what this owner held, then takes over what `other` held.
    OwnedVolume& operator=(OwnedVolume&& other) noexcept
    {
        if (this != &other) {
            OwnedVolume old(std::move(*this));
            m_transport = other.m_transport;
            m_volume = std::exchange(other.m_volume, nullptr);
        }
        return *this;
    }

    Transport::Volume Get() const { return m_volume; }
    explicit operator bool() const { return m_volume != nullptr; }
    void Reset()
    {
        if (Transport::Volume volume = std::exchange(m_volume, nullptr))
            m_transport->CloseVolume(volume);
    }
    // Gives the volume up without closing it: the caller owns it from now.
    Transport::Volume Release() { return std::exchange(m_volume, nullptr); }

private:
    Transport* m_transport = nullptr;  // not owned
    Transport::Volume m_volume = nullptr;
};

}  // namespace core
