// Tolva models on USB ports, as one in-process transport that the library opens by slot:
// each chip answers on the slot the library gives its port, a plain stick on its port
// refuses the probe, and every command is recorded by port. Safe from several threads,
// as the library's seam asks. A model's refusals come back as the SG_IO transport's
// would: a device gone as DID_NO_CONNECT, a failed request as DID_ERROR.
#pragma once
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/transport.h"
#include "tolva_model.h"

using Bytes = std::vector<uint8_t>;

struct SentCommand {
    Bytes cdb;
    uint32_t length;
};

class ModelPorts : public core::Transport {
public:
    ModelPorts();
    ~ModelPorts() override;

    // A chip in its loader on `port`; its areas in files of their own.
    TolvaModel& AddChip(const std::string& port);
    // A USB disk on `port` that is no Tolva device: it refuses the probe.
    void AddPlainStick(const std::string& port);
    TolvaModel& chip(const std::string& port);
    // The commands `port` received, in the short form of the Windows suite's traces.
    std::vector<std::string> TraceOf(const std::string& port) const;
    void ClearCommands();

    Volume OpenVolume(int slot) override;
    bool OnUsbBus(Volume volume) override;
    void CloseVolume(Volume volume) override;
    core::Reply Send(Volume volume, const core::Command& command) override;

private:
    struct Port {
        std::string name;
        std::unique_ptr<TolvaModel> model;
        bool plain = false;
        std::vector<SentCommand> sent;
    };
    struct Open {
        int slot;
        unsigned generation;
    };
    Port* PortOf(Volume volume);

    std::filesystem::path m_folder;
    mutable std::mutex m_lock;  // guards the members below and every model
    std::map<int, Port> m_ports;  // by slot
    std::map<uintptr_t, Open> m_open;
    uintptr_t m_lastVolume = 0;
};

// A clock that never waits: each wait moves its ticks on at once.
class InstantClock : public core::Clock {
public:
    uint32_t Ticks() override { return m_ticks += 1; }
    void Wait(uint32_t milliseconds) override { m_ticks += milliseconds; }

private:
    std::atomic<uint32_t> m_ticks{0};
};

// The short form of a run of commands: probe, release, check, end, addr=<hex>, run<a>,<b>,
// area=<n>, erase, erasestat, and W<n>/R<n> for n block commands in a row.
std::vector<std::string> TraceOf(const std::vector<SentCommand>& sent);
