// A channel against the virtual device and the fake clock, both attached to this test
// program's own import table (the system's objects are linked into it).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "device/usb_cmd.h"
#include "fake_clock.h"
#include "virtual_device.h"

using Bytes = std::vector<uint8_t>;

// The 10 command bytes: 06, command, then the given bytes, zero-filled.
inline Bytes Cdb(uint8_t command, std::initializer_list<uint8_t> parameter = {})
{
    Bytes cdb(10, 0);
    cdb[0] = 0x06;
    cdb[1] = command;
    std::copy(parameter.begin(), parameter.end(), cdb.begin() + 2);
    return cdb;
}

inline Bytes CdbOf(const CommandRecord& r)
{
    return Bytes(r.cdb, r.cdb + 10);
}

inline std::string Hex(const Bytes& bytes)
{
    std::ostringstream out;
    for (uint8_t b : bytes) {
        char cell[4];
        std::snprintf(cell, sizeof(cell), "%02X ", b);
        out << cell;
    }
    return out.str();
}

inline std::vector<Bytes> Cdbs(const std::vector<CommandRecord>& records)
{
    std::vector<Bytes> cdbs;
    for (const auto& r : records)
        cdbs.push_back(CdbOf(r));
    return cdbs;
}

inline std::string Describe(const std::vector<CommandRecord>& records)
{
    std::string text;
    for (const auto& r : records)
        text += std::string(1, r.drive) + ": " + Hex(CdbOf(r)) + (r.result ? "ok" : "failed") + "\n";
    return text;
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.Attach(GetModuleHandleA(nullptr)));
        ASSERT_TRUE(clock.Attach(GetModuleHandleA(nullptr)));
    }

    // The device on E:, held by the channel, with the records of finding it cleared.
    void HoldDeviceOnE(DeviceState state = DeviceState::Loader)
    {
        device.SetVolume('E', VolumeKind::Device);
        device.SetState(state);
        ASSERT_EQ(channel.FindDevice(), 4);
        device.ClearRecords();
        clock.ClearSleeps();
    }

    VirtualDevice device;
    FakeClock clock;
    C_USBCmd channel;
};
