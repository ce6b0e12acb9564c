// OwnedFd: the one owner of a file descriptor on the Linux side. It closes what it holds
// once, when it lets go; it moves, never copies, and a moved-from owner holds nothing.
#pragma once
#include <utility>

#include <unistd.h>

namespace linuxside {

class OwnedFd {
public:
    static constexpr int NONE = -1;

    OwnedFd() = default;
    explicit OwnedFd(int fd) : m_fd(fd < 0 ? NONE : fd) {}
    ~OwnedFd() { Reset(); }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    OwnedFd(OwnedFd&& other) noexcept : m_fd(std::exchange(other.m_fd, NONE)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, NONE);
        }
        return *this;
    }

    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd != NONE; }
    // Closes what it holds; a close that fails has still released the descriptor.
    void Reset()
    {
        if (m_fd != NONE)
            ::close(std::exchange(m_fd, NONE));
    }

private:
    int m_fd = NONE;
};

}  // namespace linuxside
