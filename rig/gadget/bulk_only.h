// USB Bulk-Only Transport on the FunctionFS endpoints: a command block wrapper in, the
// data stage, a command status wrapper out; stalls where the host asked for more than the
// device has, and a wait for the host's reset recovery after a wrapper that makes no
// sense. The faults of the real storage tier hit one vendor command, counted from 1, or
// every command of one kind; a persistent fault hits the host's resends of it too.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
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
    unsigned command = 0;     // the vendor command it hits, from 1; 0: by `opcode`
    uint8_t opcode = 0;       // byte 1 of every vendor command it hits, when `command` is 0
    bool persistent = false;  // the host's resends of the hit command fail too
    Sense sense = SENSE_INVALID_FIELD;  // for the two CHECK CONDITION kinds
};

// The vendor command a fault hit, for the command log: it reached the device, which
// failed it, so it is logged as the model logs a request it refused.
using FaultedCommand = std::function<void(const uint8_t* cdb, bool in, uint32_t length)>;

class BulkOnly {
public:
    BulkOnly(FunctionFs& fs, ScsiDisk& disk, uint8_t vendorOpcode, Fault fault, FILE* trace);

    // After each command's status: the device may leave the bus here (false: stop serving).
    void SetAfterCommand(std::function<bool()> hook) { m_after = std::move(hook); }
    void SetVanish(std::function<void()> hook) { m_vanish = std::move(hook); }
    void SetFaulted(FaultedCommand hook) { m_faulted = std::move(hook); }
    // Turns with another program, for timing both in the same stretch of time: after each
    // `every` vendor commands a byte goes out on `give` and the next command waits for a
    // byte on `take`; a closed `take` ends the turns.
    void SetTurns(const std::string& give, const std::string& take, unsigned every);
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
    bool Hits(const Wrapper& w) const;
    void TakeTurn();

    FunctionFs& m_fs;
    ScsiDisk& m_disk;
    uint8_t m_vendorOpcode;
    Fault m_fault;
    FILE* m_trace;
    unsigned m_vendorCommands = 0;
    bool m_hit = false;          // the fault has hit a command
    uint8_t m_hitCdb[16] = {};   // the last command it hit, which a resend repeats
    std::string m_give, m_take;
    unsigned m_turnEvery = 0;    // 0: no turns
    int m_giveFd = -1, m_takeFd = -1;
    double m_start = 0;  // when the current command's wrapper arrived
    bool m_gone = false;
    std::vector<uint8_t> m_buffer;
    std::function<bool()> m_after;
    std::function<void()> m_vanish;
    FaultedCommand m_faulted;
};
