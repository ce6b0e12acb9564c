/*
 * Sets up the function in the order FunctionFS requires: descriptors, then strings on ep0, and
 * only then the endpoint files. After that a thread runs Events, which reads ep0, keeps the
 * enabled flag and passes control requests to Setup, where class resets are counted. The flag and
 * the count are atomics because the transport polls them from its own thread, the same one that
 * calls HaltIn and HaltOut.
 */
#include "function_fs.h"

#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <endian.h>

namespace {

constexpr uint8_t CLASS_MASS_STORAGE = 0x08;
constexpr uint8_t SUBCLASS_SCSI = 0x06;
constexpr uint8_t PROTOCOL_BULK_ONLY = 0x50;
constexpr uint8_t REQUEST_GET_MAX_LUN = 0xFE;
constexpr uint8_t REQUEST_RESET = 0xFF;

// Packed because these bytes go to the kernel as they lie in memory; padding between descriptors
// would break its parsing.
struct __attribute__((packed)) Interface {
    usb_interface_descriptor intf;
    usb_endpoint_descriptor_no_audio in;
    usb_endpoint_descriptor_no_audio out;
};

// The kernel reads this by position: one count for each speed flagged in the head, then the
// descriptor sets in the same order.
struct __attribute__((packed)) Descriptors {
    usb_functionfs_descs_head_v2 head;
    uint32_t fsCount;
    uint32_t hsCount;
    Interface fs;
    Interface hs;
};

struct __attribute__((packed)) Strings {
    usb_functionfs_strings_head head;
    uint16_t language;
    // The size includes the closing NUL, which FunctionFS needs to find the end of the string.
    char text[sizeof("Tolva")];
};

// Both speeds get the same interface and differ only in packet size. The closing 1 in the
// interface descriptor points to the first string, the one in Strings.
Interface MassStorage(uint16_t maxPacket)
{
    Interface d{};
    d.intf = {sizeof(d.intf), USB_DT_INTERFACE, 0, 0, 2, CLASS_MASS_STORAGE, SUBCLASS_SCSI, PROTOCOL_BULK_ONLY, 1};
    d.in = {sizeof(d.in), USB_DT_ENDPOINT, 1 | USB_DIR_IN, USB_ENDPOINT_XFER_BULK, htole16(maxPacket), 0};
    d.out = {sizeof(d.out), USB_DT_ENDPOINT, 2 | USB_DIR_OUT, USB_ENDPOINT_XFER_BULK, htole16(maxPacket), 0};
    return d;
}

bool WriteAll(int fd, const void* data, size_t n)
{
    return write(fd, data, n) == static_cast<ssize_t>(n);
}

}  // namespace

FunctionFs::~FunctionFs()
{
    m_stop = true;
    for (int fd : {m_in, m_out, m_ep0})
        if (fd >= 0)
            close(fd);
    if (m_events.joinable())
        m_events.detach();  // blocked in read on ep0 until the process ends
}

std::string FunctionFs::Open(const std::string& mount)
{
    m_ep0 = open((mount + "/ep0").c_str(), O_RDWR);
    if (m_ep0 < 0)
        return "cannot open " + mount + "/ep0: " + std::strerror(errno);
    Descriptors d{};
    d.head.magic = htole32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    d.head.length = htole32(sizeof(d));
    d.head.flags = htole32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
    // Three descriptors for each speed: the interface and its two endpoints. The count must match
    // what Interface holds.
    d.fsCount = htole32(3);
    d.hsCount = htole32(3);
    // Full-speed bulk endpoints allow at most 64 bytes a packet.
    d.fs = MassStorage(64);
    d.hs = MassStorage(MAX_PACKET);
    Strings s{};
    s.head.magic = htole32(FUNCTIONFS_STRINGS_MAGIC);
    s.head.length = htole32(sizeof(s));
    s.head.str_count = htole32(1);
    s.head.lang_count = htole32(1);
    s.language = htole16(0x0409);
    std::memcpy(s.text, "Tolva", sizeof(s.text));
    if (!WriteAll(m_ep0, &d, sizeof(d)) || !WriteAll(m_ep0, &s, sizeof(s)))
        return "FunctionFS refused the descriptors: " + std::string(std::strerror(errno));
    // The endpoint files appear once the strings are accepted, numbered in descriptor order: ep1
    // is the bulk-in endpoint, ep2 the bulk-out one.
    m_in = open((mount + "/ep1").c_str(), O_RDWR);
    m_out = open((mount + "/ep2").c_str(), O_RDWR);
    if (m_in < 0 || m_out < 0)
        return "cannot open the bulk endpoints in " + mount;
    m_events = std::thread([this] { Events(); });
    return "";
}

void FunctionFs::Events()
{
    usb_functionfs_event events[4];
    while (!m_stop) {
        ssize_t n = read(m_ep0, events, sizeof(events));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // One read can return several queued events, so the byte count is divided by the event
        // size and each is handled in order.
        for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(events[0])); ++i) {
            switch (events[i].type) {
            case FUNCTIONFS_ENABLE:
                m_enabled = true;
                break;
            case FUNCTIONFS_DISABLE:
            case FUNCTIONFS_UNBIND:
                m_enabled = false;
                break;
            case FUNCTIONFS_SETUP:
                Setup(reinterpret_cast<const unsigned char*>(&events[i].u.setup));
                break;
            default:
                break;
            }
        }
    }
}

// Class requests to the interface. Anything else is refused with a stall, which
// FunctionFS makes of an I/O in the wrong direction.
void FunctionFs::Setup(const unsigned char* request)
{
    const uint8_t type = request[0], code = request[1];
    if (type == (USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE) && code == REQUEST_GET_MAX_LUN) {
        const uint8_t maxLun = 0;
        WriteAll(m_ep0, &maxLun, 1);
        return;
    }
    if (type == (USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE) && code == REQUEST_RESET) {
        // Counted before the status stage, so by the time the host sees its reset acknowledged,
        // WaitForReset can already notice the change.
        ++m_resets;
        if (read(m_ep0, nullptr, 0) < 0) {
            // the status stage failed: the host will reset the port instead
        }
        return;
    }
    char none = 0;
    if (type & USB_DIR_IN) {
        if (read(m_ep0, &none, 0) < 0) {
            // the stall is the answer
        }
    } else if (write(m_ep0, &none, 0) < 0) {
        // the stall is the answer
    }
}

// Reading from an IN endpoint is the wrong direction, which FunctionFS turns into a halt on a bulk
// endpoint. No data moves, and the failed read is the expected result.
void FunctionFs::HaltIn()
{
    char none = 0;
    if (read(m_in, &none, 0) < 0) {
        // EBADMSG: FunctionFS has set the halt
    }
}

void FunctionFs::HaltOut()
{
    char none = 0;
    if (write(m_out, &none, 0) < 0) {
        // EBADMSG: FunctionFS has set the halt
    }
}
