// USB Bulk-Only Transport on the FunctionFS endpoints: a command block wrapper in, the
// data stage, a command status wrapper out; stalls where the host asked for more than the
// device has, and a wait for the host's reset recovery after a wrapper that makes no
// sense. The faults of the real storage tier hit one vendor command, counted from 1.
#pragma once
#include <cstdio>
#include <functional>
#include <vector>

#include "function_fs.h"
#include "scsi_disk.h"

enum class FaultKind {
    None,
    CheckCondition,  // refused before the data phase with sense data, the device unchanged
    LateCheck,       // carried out, data phase complete, then CHECK CONDITION with sense
    Stall,           // the data endpoint stalls, then a phase error: the host resets
    Vanish,          // the device leaves the bus and does not come back
    Silent,          // never answered: the host times out and resets
};

struct Fault {
    FaultKind kind = FaultKind::None;
    unsigned command = 0;  // the vendor command it hits, from 1
    Sense sense = SENSE_INVALID_FIELD;  // for the two CHECK CONDITION kinds
};

class BulkOnly {
public:
    BulkOnly(FunctionFs& fs, ScsiDisk& disk, uint8_t vendorOpcode, Fault fault, FILE* trace);

    // After each command's status: the device may leave the bus here (false: stop serving).
    void SetAfterCommand(std::function<bool()> hook) { m_after = std::move(hook); }
    void SetVanish(std::function<void()> hook) { m_vanish = std::move(hook); }
    void Serve();  // until the device has vanished for good

private:
    struct Wrapper {
        uint32_t tag;
        uint32_t length;
        bool in;
        uint8_t cdbLength;
        uint8_t cdb[16];
    };

    bool ReadWrapper(Wrapper& w);
    void Command(const Wrapper& w);
    bool Receive(uint32_t length);
    void SendData(const Wrapper& w, uint32_t n);
    void SendStatus(uint32_t tag, uint32_t residue, uint8_t status);
    void WaitForReset(unsigned before);
    FaultKind FaultFor(const Wrapper& w);

    FunctionFs& m_fs;
    ScsiDisk& m_disk;
    uint8_t m_vendorOpcode;
    Fault m_fault;
    FILE* m_trace;
    unsigned m_vendorCommands = 0;
    double m_start = 0;  // when the current command's wrapper arrived
    bool m_gone = false;
    std::vector<uint8_t> m_buffer;
    std::function<bool()> m_after;
    std::function<void()> m_vanish;
};
