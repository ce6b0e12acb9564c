// The Tolva chip's vendor commands on a logical unit: every command with the vendor
// operation code goes to the same Tolva model as the virtual device's, and into the
// same command log.
#pragma once
#include <mutex>
#include <string>

#include "command_log.h"
#include "scsi_disk.h"
#include "tolva_model.h"

class TolvaLun {
public:
    static constexpr uint8_t VENDOR_OPCODE = 0x06;

    // `folder`: the model's memory, areas and state, as the virtual device keeps them.
    TolvaLun(const std::string& folder, const std::string& log, int eraseBusyPolls);
    bool ok() const { return m_logOpen; }

    ScsiReply Execute(const ScsiCommand& command);
    // A command the transport failed before the model saw it: logged as refused.
    void LogRefused(const uint8_t* cdb, bool in, uint32_t length);
    bool Away();     // the device has started its program and must leave the bus
    void Back();     // back on the bus
    void Save();

private:
    std::mutex m_lock;  // the transport's thread and the shutdown
    TolvaModel m_model;
    CommandLog m_log;
    bool m_logOpen = true;
};
