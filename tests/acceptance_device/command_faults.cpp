#include "command_faults.h"

#include <winioctl.h>
#include <ntddscsi.h>

#include <cstring>

namespace {

// The import's replacement has no context argument, so it finds its object here; one object can be
// registered at a time.
std::atomic<CommandFaults*> g_active{nullptr};

constexpr size_t STATUS_OFFSET = 2;        // ScsiStatus in both request headers
constexpr size_t LENGTH_OFFSET = 12;       // DataTransferLength
constexpr size_t TIMEOUT_OFFSET = 16;      // TimeOutValue, in seconds
// Holds for the 32-bit header layout, where the two fields before the CDB take four bytes each.
constexpr size_t CDB_OFFSET = 28;
constexpr uint8_t CHECK_CONDITION = 0x02;
// Medium error, write error: what a flash that could not program a block reports.
constexpr uint8_t SENSE_MEDIUM_ERROR = 0x03;
constexpr uint8_t ASC_WRITE_ERROR = 0x0C;

using DeviceIoControlFn = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);

BOOL Lost()
{
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
}

// The argument points at the object's own m_cancel, so the object must outlive this thread; its
// destructor joins for that reason.
DWORD WINAPI RunCancel(LPVOID cancel)
{
    (*static_cast<std::function<void()>*>(cancel))();
    return 0;
}

}  // namespace

const char* NameOf(CommandFault fault)
{
    switch (fault) {
    case CommandFault::Fail:
        return "request fails";
    case CommandFault::Refuse:
        return "refused (status)";
    case CommandFault::CutShort:
        return "cut short";
    case CommandFault::CheckCondition:
        return "check after data";
    case CommandFault::LoseAnswer:
        return "answer lost";
    case CommandFault::Gone:
        return "gone from here";
    case CommandFault::NeverAnswered:
        return "never answered";
    case CommandFault::Cancel:
        return "cancel";
    }
    return "?";
}

CommandFaults::CommandFaults(HMODULE module, VirtualDevice& device, std::function<void()> cancel,
                             DWORD cancelWaitMs)
    : m_device(device), m_cancel(std::move(cancel)), m_cancelWaitMs(cancelWaitMs)
{
    m_patch = std::make_unique<ImportPatch>(module, "KERNEL32.dll", "DeviceIoControl",
                                            reinterpret_cast<const void*>(&Replacement));
    g_active.store(this);
}

CommandFaults::~CommandFaults()
{
    m_patch.reset();
    CommandFaults* self = this;
    // Clears the pointer only if it still names this object, so one registered later stays in
    // place.
    g_active.compare_exchange_strong(self, nullptr);
    JoinCanceller();
}

void CommandFaults::Arm(int index, CommandFault fault)
{
    m_fault = fault;
    m_faultedCommand = 0;
    m_gone = false;
    m_requests = 0;
    // Stored last, so a request that sees the new index also finds the new fault and a fresh
    // count.
    m_index = index;
}

void CommandFaults::JoinCanceller()
{
    if (!m_canceller)
        return;
    WaitForSingleObject(m_canceller.Get(), INFINITE);
    m_canceller.Reset();
}

BOOL WINAPI CommandFaults::Replacement(HANDLE device, DWORD code, LPVOID in, DWORD inLength, LPVOID out,
                                       DWORD outLength, LPDWORD returned, LPOVERLAPPED overlapped)
{
    return g_active.load()->Request(device, code, in, inLength, out, outLength, returned, overlapped);
}

BOOL CommandFaults::Request(HANDLE device, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
                            LPDWORD returned, LPOVERLAPPED overlapped)
{
    const auto pass = [&] {
        return m_patch->original_as<DeviceIoControlFn>()(device, code, in, inLength, out, outLength, returned,
                                                         overlapped);
    };
    const bool command = code == IOCTL_SCSI_PASS_THROUGH || code == IOCTL_SCSI_PASS_THROUGH_DIRECT;
    if (!command)
        return m_gone ? Lost() : pass();  // a device gone answers no query either
    const int n = ++m_requests;
    if (m_gone)
        return Lost();
    if (n != m_index || !in || inLength < CDB_OFFSET + 2)
        return pass();
    auto* header = static_cast<uint8_t*>(in);
    m_faultedCommand = header[CDB_OFFSET + 1];
    switch (m_fault) {
    case CommandFault::Fail:
        SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    case CommandFault::Refuse: {
        BOOL done = pass();
        if (done && out && outLength > STATUS_OFFSET)
            static_cast<uint8_t*>(out)[STATUS_OFFSET] = CHECK_CONDITION;
        return done;
    }
    case CommandFault::CutShort: {
        DWORD length = 0;
        std::memcpy(&length, header + LENGTH_OFFSET, sizeof(length));
        length /= 2;
        std::memcpy(header + LENGTH_OFFSET, &length, sizeof(length));
        return pass();
    }
    case CommandFault::CheckCondition: {
        m_device.CheckConditionNthCommand(1, SENSE_MEDIUM_ERROR, ASC_WRITE_ERROR, 0);
        BOOL done = pass();
        m_device.CheckConditionNthCommand(0, 0, 0, 0);
        return done;
    }
    case CommandFault::LoseAnswer:
        pass();
        return Lost();
    case CommandFault::Gone:
        m_gone = true;
        return Lost();
    case CommandFault::NeverAnswered: {
        ULONG timeoutSeconds = 0;
        std::memcpy(&timeoutSeconds, header + TIMEOUT_OFFSET, sizeof(timeoutSeconds));
        if (m_clock)
            m_clock->SetTicks(m_clock->ticks() + timeoutSeconds * 1000 + 1);
        // The record as sent, GOOD with its count: no data in, none stored.
        if (out && out != in)
            std::memcpy(out, in, inLength < outLength ? inLength : outLength);
        if (out && outLength > STATUS_OFFSET)
            static_cast<uint8_t*>(out)[STATUS_OFFSET] = 0;
        if (returned)
            *returned = outLength;
        return TRUE;
    }
    case CommandFault::Cancel:
        m_canceller.Reset(CreateThread(nullptr, 0, RunCancel, &m_cancel, 0, nullptr));
        Sleep(m_cancelWaitMs);
        return pass();
    }
    return pass();
}
