// The virtual devices of a dry run as the library's transport: each a Tolva model on a
// USB port, found at the slot the library gives that port, every command straight into
// its model (and into the command log, when there is one). The library calls it from a
// job's worker and from its device list on other threads: one lock guards it all.
#pragma once
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "command_log.h"
#include "core/transport.h"
#include "tolva_model.h"

class ModelVolumes : public core::Transport {
public:
    ModelVolumes() = default;
    ~ModelVolumes() override;
    ModelVolumes(const ModelVolumes&) = delete;
    ModelVolumes& operator=(const ModelVolumes&) = delete;

    // A device on `port` at the library's `slot`, keeping its state in `folder`.
    TolvaModel& Add(const std::string& port, int slot, const std::string& folder);
    // The commands of every device go to `path` as text; false when it cannot be written.
    bool LogTo(const std::string& path) { return m_log.Open(path); }

    Volume OpenVolume(int drive) override;
    bool OnUsbBus(Volume volume) override;
    void CloseVolume(Volume volume) override;
    core::Reply Send(Volume volume, const core::Command& command) override;

private:
    struct Device {
        std::string port;
        int slot = 0;
        TolvaModel model;
    };
    struct Open {
        Device* device;
        unsigned generation;  // the device's, when it was opened
    };

    std::mutex m_lock;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::map<uintptr_t, Open> m_open;  // guarded by m_lock
    uintptr_t m_last = 0;
    CommandLog m_log;
};
