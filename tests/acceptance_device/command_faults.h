// One fault at one pass-through request of a job, counted from when it is armed: a
// layer on the DLL's DeviceIoControl import above the virtual device, so that a test
// can take each command of a job in turn, whatever the command is.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "fake_clock.h"
#include "framework/handle.h"
#include "import_patch.h"
#include "virtual_device.h"

enum class CommandFault {
    Fail,            // the request fails; the device never sees the command
    Refuse,          // the device carries the command out and answers CHECK CONDITION
    CutShort,        // the device is asked for half the data phase and moves that
    CheckCondition,  // CHECK CONDITION after the whole data phase, the command not carried out
    LoseAnswer,      // the device carries the command out, then the request fails
    Gone,            // from this request on every request fails (the device left the bus)
    // The device never answers; the request comes back when its time-out has run out,
    // GOOD with the whole count, as Wine's pass-through returns one that the kernel
    // timed out and reset. Needs the module's clock (UseClock).
    NeverAnswered,
    Cancel,          // CancelDownload from another thread as this request is sent
};

const char* NameOf(CommandFault fault);

class CommandFaults {
public:
    // `cancel` runs on a thread of its own for CommandFault::Cancel; the command goes on
    // `cancelWaitMs` later (real time), to let the request land first.
    CommandFaults(HMODULE module, VirtualDevice& device, std::function<void()> cancel, DWORD cancelWaitMs);
    ~CommandFaults();  // before the virtual device detaches: the entry goes back to it
    CommandFaults(const CommandFaults&) = delete;
    CommandFaults& operator=(const CommandFaults&) = delete;

    bool active() const { return m_patch && m_patch->active(); }
    // Counts requests from 0 again; the `index`th one from now (1 for the next) gets `fault`.
    void Arm(int index, CommandFault fault);
    // The fake clock of the module, which a NeverAnswered request moves on by its time-out.
    void UseClock(FakeClock* clock) { m_clock = clock; }
    void Disarm() { m_index = 0; }  // the count goes on
    int requests() const { return m_requests; }
    bool reached() const { return m_index > 0 && m_requests >= m_index; }  // while armed
    uint8_t faultedCommand() const { return m_faultedCommand; }  // byte 1 of that request's CDB
    void JoinCanceller();

private:
    static BOOL WINAPI Replacement(HANDLE device, DWORD code, LPVOID in, DWORD inLength, LPVOID out,
                                   DWORD outLength, LPDWORD returned, LPOVERLAPPED overlapped);
    BOOL Request(HANDLE device, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
                 LPDWORD returned, LPOVERLAPPED overlapped);

    VirtualDevice& m_device;
    std::function<void()> m_cancel;
    DWORD m_cancelWaitMs;
    std::unique_ptr<ImportPatch> m_patch;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_index{0};
    CommandFault m_fault = CommandFault::Fail;
    std::atomic<bool> m_gone{false};
    FakeClock* m_clock = nullptr;
    uint8_t m_faultedCommand = 0;
    CHandle m_canceller;
};
