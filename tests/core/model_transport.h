// The Tolva model as an in-process transport: the device on E:, every other drive empty;
// each command goes straight into the model and is recorded. A volume opened before the
// device left the bus reaches nothing any more, as a real one would.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "core/clock.h"
#include "core/transport.h"
#include "tolva_model.h"

using Bytes = std::vector<uint8_t>;

struct SentCommand {
    Bytes cdb;
    core::DataDirection direction;
    uint32_t length;
    bool direct;
    Bytes data;  // out: what the device received
};

class ModelTransport : public core::Transport {
public:
    static constexpr int DEVICE_DRIVE = 4;  // E:

    ModelTransport();
    ~ModelTransport() override;

    Volume OpenVolume(int drive) override;
    bool OnUsbBus(Volume volume) override;
    void CloseVolume(Volume volume) override;
    core::Reply Send(Volume volume, const core::Command& command) override;

    TolvaModel model;
    std::vector<SentCommand> sent;
    int opens = 0;
    int closes = 0;
    size_t openNow() const { return m_generations.size(); }

private:
    std::map<uintptr_t, unsigned> m_generations;  // open volumes and the device's generation then
    uintptr_t m_lastVolume = 0;
    std::filesystem::path m_folder;  // the areas' files
};

// A clock that does not wait: each Wait is recorded and moves the ticks on, and every
// reading of the ticks adds `step`.
class TestClock : public core::Clock {
public:
    uint32_t Ticks() override { return ticks += step; }
    void Wait(uint32_t milliseconds) override
    {
        waits.push_back(milliseconds);
        ticks += milliseconds;
    }
    uint32_t ticks = 0;
    uint32_t step = 1;
    std::vector<uint32_t> waits;
};

// The 10 command bytes: 06, command, then the given bytes, zero-filled.
Bytes Cdb(uint8_t command, std::initializer_list<uint8_t> parameter = {});
Bytes SetAddress(uint32_t address);
std::vector<Bytes> Cdbs(const std::vector<SentCommand>& sent);
