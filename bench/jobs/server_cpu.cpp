#include "server_cpu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/handle.h"

namespace {

// Linux reports process times in clock ticks of 1/100 s (USER_HZ).
constexpr double TICKS_PER_SECOND = 100.0;
// utime and stime are fields 14 and 15 of /proc/PID/stat; the text after the command
// name's closing parenthesis starts with field 3.
constexpr int UTIME_AFTER_NAME = 14 - 3;

}  // namespace

double ServerCpu::seconds() const
{
    if (m_pid == 0)
        return -1;
    char path[64];
    std::snprintf(path, sizeof(path), "Z:\\proc\\%lu\\stat", static_cast<unsigned long>(m_pid));
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    const CHandle opened(file);
    char text[1024] = {};
    DWORD got = 0;
    const BOOL read = ReadFile(file, text, sizeof(text) - 1, &got, nullptr);
    const char* field = read ? std::strrchr(text, ')') : nullptr;
    if (!field)
        return -1;
    ++field;
    for (int i = 0; i < UTIME_AFTER_NAME && field; ++i)
        field = std::strchr(field + 1, ' ');
    if (!field)
        return -1;
    char* end = nullptr;
    unsigned long long user = std::strtoull(field, &end, 10);
    unsigned long long system = std::strtoull(end, nullptr, 10);
    return static_cast<double>(user + system) / TICKS_PER_SECOND;
}
