#include "bulk_only.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <endian.h>

namespace {

constexpr uint32_t CBW_SIGNATURE = 0x43425355;
constexpr uint32_t CSW_SIGNATURE = 0x53425355;
constexpr size_t CBW_LENGTH = 31;
constexpr uint8_t CSW_PASSED = 0, CSW_FAILED = 1, CSW_PHASE_ERROR = 2;
constexpr uint32_t LARGEST_TRANSFER = 1 << 20;  // larger data stages are refused

uint32_t Le32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return le32toh(v);
}

double Seconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

void Pause(int ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

}  // namespace

BulkOnly::BulkOnly(FunctionFs& fs, ScsiDisk& disk, uint8_t vendorOpcode, Fault fault, FILE* trace)
    : m_fs(fs), m_disk(disk), m_vendorOpcode(vendorOpcode), m_fault(fault), m_trace(trace),
      m_buffer(LARGEST_TRANSFER)
{
}

void BulkOnly::Serve()
{
    Wrapper w{};
    while (!m_gone) {
        if (!ReadWrapper(w))
            continue;
        Command(w);
        if (!m_gone && m_after && !m_after())
            return;
        if (m_turnEvery && w.cdb[0] == m_vendorOpcode && m_vendorCommands % m_turnEvery == 0)
            TakeTurn();
    }
}

// False while the device is off the bus or after a wrapper that is not one: then the
// endpoints stay stalled until the host's reset recovery.
bool BulkOnly::ReadWrapper(Wrapper& w)
{
    // Room for a whole packet lets a longer one show as a wrong length instead of passing as 31
    // bytes.
    uint8_t raw[FunctionFs::MAX_PACKET];
    const ssize_t n = read(m_fs.out(), raw, sizeof(raw));
    if (n < 0) {
        Pause(5);  // disabled, or on its way off the bus
        return false;
    }
    if (n != CBW_LENGTH || Le32(raw) != CBW_SIGNATURE || raw[14] == 0 || raw[14] > 16) {
        // Taken before the halts, so that a reset arriving while they are set still counts as a
        // change in WaitForReset.
        const unsigned before = m_fs.resets();
        m_fs.HaltIn();
        m_fs.HaltOut();
        WaitForReset(before);
        return false;
    }
    w.tag = Le32(raw + 4);
    w.length = Le32(raw + 8);
    w.in = raw[12] & 0x80;
    w.cdbLength = raw[14];
    // Serve reuses one Wrapper, so a 6-byte command after a 16-byte one would otherwise keep ten
    // old bytes.
    std::memset(w.cdb, 0, sizeof(w.cdb));
    std::memcpy(w.cdb, raw + 15, w.cdbLength);
    return true;
}

void BulkOnly::SetTurns(const std::string& give, const std::string& take, unsigned every)
{
    m_give = give;
    m_take = take;
    m_turnEvery = every;
}

// The other program's turn: it is told, and this one waits until it is done. The pipes
// are opened at the first turn, in the order the other program opens them; with no
// program at the other end (it never started, or has ended) there are no turns, rather
// than a wait without end.
void BulkOnly::TakeTurn()
{
    if (m_giveFd < 0) {
        m_giveFd = open(m_give.c_str(), O_WRONLY | O_NONBLOCK);
        if (m_giveFd >= 0)
            fcntl(m_giveFd, F_SETFL, fcntl(m_giveFd, F_GETFL) & ~O_NONBLOCK);
    }
    if (m_takeFd < 0 && m_giveFd >= 0)
        m_takeFd = open(m_take.c_str(), O_RDONLY);
    const char token = 't';
    char back = 0;
    if (m_giveFd < 0 || m_takeFd < 0 || write(m_giveFd, &token, 1) != 1) {
        m_turnEvery = 0;
        return;
    }
    if (m_trace)
        std::fprintf(m_trace, "%.6f turn given\n", Seconds());
    if (read(m_takeFd, &back, 1) != 1)
        m_turnEvery = 0;  // the other program has ended: no more turns
    if (m_trace)
        std::fprintf(m_trace, "%.6f turn back\n", Seconds()), std::fflush(m_trace);
}

bool BulkOnly::Hits(const Wrapper& w) const
{
    if (m_fault.command != 0)
        return m_vendorCommands == m_fault.command;
    return m_fault.opcode != 0 && w.cdb[1] == m_fault.opcode;
}

FaultKind BulkOnly::FaultFor(const Wrapper& w)
{
    if (w.cdb[0] != m_vendorOpcode)
        return FaultKind::None;
    ++m_vendorCommands;
    // The host resends a command that failed with HARDWARE ERROR by itself (usb-storage
    // asks the SCSI layer to): a persistent fault fails the resend as well.
    const bool resend = m_hit && std::memcmp(w.cdb, m_hitCdb, sizeof(m_hitCdb)) == 0;
    const bool hit = Hits(w) || (m_fault.persistent && resend);
    m_hit = hit;
    if (!hit)
        return FaultKind::None;
    std::memcpy(m_hitCdb, w.cdb, sizeof(m_hitCdb));
    if (!resend && m_faulted)
        m_faulted(w.cdb, w.in, w.length);
    return m_fault.kind;
}

void BulkOnly::Command(const Wrapper& w)
{
    m_start = Seconds();
    const FaultKind fault = FaultFor(w);
    if (m_trace)
        std::fprintf(m_trace, "%.6f cbw %02x len %u %s", m_start, w.cdb[0], w.length, w.in ? "in" : "out");
    if (w.length > m_buffer.size() || (!w.in && w.length > 0 && !Receive(w.length))) {
        if (w.length > m_buffer.size())
            (w.in ? m_fs.HaltIn() : m_fs.HaltOut());
        SendStatus(w.tag, w.length, CSW_PHASE_ERROR);
        return;
    }
    if (fault == FaultKind::Vanish) {
        if (m_trace)
            std::fprintf(m_trace, " -> vanished\n");
        m_gone = true;
        if (m_vanish)
            m_vanish();
        return;
    }
    if (fault == FaultKind::Silent) {
        if (m_trace)
            std::fprintf(m_trace, " -> no answer\n"), std::fflush(m_trace);
        WaitForReset(m_fs.resets());
        return;
    }
    if (fault == FaultKind::Stall) {
        (w.in ? m_fs.HaltIn() : m_fs.HaltOut());
        SendStatus(w.tag, w.length, CSW_PHASE_ERROR);
        return;
    }
    ScsiReply reply{false, 0, m_fault.sense};
    if (fault == FaultKind::CheckCondition) {
        m_disk.Refuse(m_fault.sense);
    } else if (fault == FaultKind::LateCheck) {
        // The data phase completes and the command is not carried out: a block written
        // is not stored.
        m_disk.Refuse(m_fault.sense);
        reply.moved = w.in ? 0 : w.length;
    } else {
        ScsiCommand c{w.cdb, w.cdbLength, w.in, m_buffer.data(), w.length};
        reply = m_disk.Execute(c);
    }
    uint32_t moved = w.in ? std::min(reply.moved, w.length) : w.length;
    if (w.in && w.length > 0)
        SendData(w, moved);
    if (!w.in)
        moved = reply.good || fault == FaultKind::LateCheck ? w.length : 0;
    SendStatus(w.tag, w.length - moved, reply.good ? CSW_PASSED : CSW_FAILED);
}

bool BulkOnly::Receive(uint32_t length)
{
    uint32_t got = 0;
    while (got < length) {
        const ssize_t n = read(m_fs.out(), m_buffer.data() + got, length - got);
        if (n <= 0)
            return false;
        got += static_cast<uint32_t>(n);
    }
    return true;
}

// Less than the host asked for ends in a short packet, or, when it fills whole packets
// (none at all included), in a stall the host clears before it reads the status.
void BulkOnly::SendData(const Wrapper& w, uint32_t n)
{
    if (n > 0 && write(m_fs.in(), m_buffer.data(), n) < 0)
        return;
    // Of 1024 bytes asked for, 100 end in a short packet by themselves, while 512 or 0 need the
    // stall to mark the end.
    if (n < w.length && n % FunctionFs::MAX_PACKET == 0)
        m_fs.HaltIn();
}

void BulkOnly::SendStatus(uint32_t tag, uint32_t residue, uint8_t status)
{
    uint8_t csw[13];
    const uint32_t signature = htole32(CSW_SIGNATURE), t = htole32(tag), r = htole32(residue);
    std::memcpy(csw, &signature, 4);
    std::memcpy(csw + 4, &t, 4);
    std::memcpy(csw + 8, &r, 4);
    csw[12] = status;
    const bool sent = write(m_fs.in(), csw, sizeof(csw)) == sizeof(csw);
    if (m_trace) {
        std::fprintf(m_trace, " -> status %u residue %u%s in %.0f us\n", status, residue, sent ? "" : " (not sent)",
                     (Seconds() - m_start) * 1e6);
        std::fflush(m_trace);
    }
}

// The host's reset recovery: a class reset on ep0, or the port reset that takes the
// function down and up again.
void BulkOnly::WaitForReset(unsigned before)
{
    // A port reset shows as a fall from enabled to disabled. If the function is already down on
    // entry, it must first come up again before such a fall can end the wait.
    bool wasEnabled = m_fs.enabled();
    while (m_fs.resets() == before) {
        if (wasEnabled && !m_fs.enabled())
            return;
        wasEnabled = m_fs.enabled();
        Pause(5);
    }
}
