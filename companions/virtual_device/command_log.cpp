/*
 * Turns each request it is given into one line of text and flushes it at once, so the lines
 * written so far outlast a process that ends abruptly. Add does nothing until Open has succeeded.
 */
#include "command_log.h"

#include <algorithm>

namespace {

constexpr int CDB_BYTES = 10;
constexpr int DATA_IN = 1;

void Hex(FILE* f, const uint8_t* bytes, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        std::fprintf(f, "%02x", bytes[i]);
}

}  // namespace

CommandLog::~CommandLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool CommandLog::Open(const std::string& path)
{
    // Opening again closes the earlier file first; if the new one then fails to open, m_file is
    // null and logging stops.
    if (m_file)
        std::fclose(m_file);
    m_file = std::fopen(path.c_str(), "wb");  // the same bytes on every platform
    return m_file != nullptr;
}

// A refused request moved nothing; its data phase is logged as empty.
void CommandLog::Add(const ModelRequest& request, const ModelAnswer& answer)
{
    if (!m_file)
        return;
    Hex(m_file, request.cdb, CDB_BYTES);
    const bool in = request.direction == DATA_IN;
    std::fprintf(m_file, " %s %u ", in ? "in" : "out", request.length);
    uint32_t n = 0;
    // A read is capped at the length asked for: a device claiming 600 bytes for a 512-byte request
    // still logs 512.
    if (answer.accepted && request.data)
        n = in ? std::min(answer.moved, request.length) : request.length;
    Hex(m_file, request.data, n);
    std::fputc('\n', m_file);
    std::fflush(m_file);
}
