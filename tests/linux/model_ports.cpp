#include "model_ports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "linux/library/host_seam.h"
#include "linux/sg_outcome.h"

namespace fs = std::filesystem;

namespace {

std::string ShortCommand(const Bytes& cdb)
{
    char text[32] = {};
    const uint32_t value = cdb[2] | (cdb[3] << 8) | (cdb[4] << 16) | (static_cast<uint32_t>(cdb[5]) << 24);
    switch (cdb[1]) {
    case 0x51: {
        static const char* const kLink[] = {"link0", "probe", "release", "check", "end"};
        return cdb[2] <= 4 ? kLink[cdb[2]] : "link?";
    }
    case 0x53:
        return "erase";
    case 0x55:
        std::snprintf(text, sizeof text, "addr=%X", value);
        return text;
    case 0x56:
        return "erasestat";
    case 0x60:
        std::snprintf(text, sizeof text, "run%u,%u", cdb[2], cdb[3]);
        return text;
    case 0x62:
        std::snprintf(text, sizeof text, "area=%u", cdb[2]);
        return text;
    default:
        std::snprintf(text, sizeof text, "cmd%02X", cdb[1]);
        return text;
    }
}

// What the SG_IO transport would have made of the model's answer.
core::Reply ReplyOf(const ModelAnswer& answer, uint32_t length)
{
    linuxside::SgOutcome outcome;
    outcome.length = length;
    if (!answer.accepted) {
        if (answer.error == ModelError::NotConnected)
            outcome.hostStatus = linuxside::DID_NO_CONNECT;
        else if (answer.error == ModelError::IoDevice)
            outcome.hostStatus = linuxside::DID_ERROR;
        else
            outcome.ioctlErrno = EINVAL;
        return linuxside::MapSgOutcome(outcome);
    }
    uint8_t sense[18] = {};
    outcome.status = answer.status;
    outcome.resid = static_cast<int32_t>(length - std::min(answer.moved, length));
    if (answer.sense) {
        sense[0] = 0x70;  // fixed format, current
        sense[2] = answer.senseKey;
        sense[7] = 10;
        sense[12] = answer.asc;
        sense[13] = answer.ascq;
        outcome.sense = sense;
        outcome.senseWritten = sizeof sense;
        outcome.driverStatus = linuxside::DRIVER_SENSE;
    }
    core::Reply reply = linuxside::MapSgOutcome(outcome);
    // An answer longer than asked for is the device's to report, as a pass-through gives it.
    reply.moved = answer.moved;
    return reply;
}

}  // namespace

std::vector<std::string> TraceOf(const std::vector<SentCommand>& sent)
{
    std::vector<std::string> out;
    char last = 0;
    int run = 0;
    const auto flush = [&] {
        if (run)
            out.push_back(std::string(1, last) + std::to_string(run));
        run = 0;
    };
    for (const SentCommand& s : sent) {
        if (s.cdb[1] == 0x71 || s.cdb[1] == 0x72) {
            const char kind = s.cdb[1] == 0x72 ? 'W' : 'R';
            if (run && kind != last)
                flush();
            last = kind;
            ++run;
            continue;
        }
        flush();
        out.push_back(ShortCommand(s.cdb));
    }
    flush();
    return out;
}

ModelPorts::ModelPorts()
{
    static int made = 0;
    m_folder = fs::temp_directory_path() / ("tolva-ports-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    fs::create_directories(m_folder);
}

ModelPorts::~ModelPorts()
{
    m_ports.clear();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

TolvaModel& ModelPorts::AddChip(const std::string& port)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Port& entry = m_ports[linuxside::SlotOfPort(port)];
    entry.name = port;
    entry.model = std::make_unique<TolvaModel>();
    entry.model->area(0).Open((m_folder / (port + "-area0.bin")).string(), true);
    entry.model->area(1).Open((m_folder / (port + "-area1.bin")).string(), true);
    return *entry.model;
}

void ModelPorts::AddPlainStick(const std::string& port)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Port& entry = m_ports[linuxside::SlotOfPort(port)];
    entry.name = port;
    entry.plain = true;
}

TolvaModel& ModelPorts::chip(const std::string& port) { return *m_ports.at(linuxside::SlotOfPort(port)).model; }

std::vector<std::string> ModelPorts::TraceOf(const std::string& port) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_ports.find(linuxside::SlotOfPort(port));
    return found == m_ports.end() ? std::vector<std::string>{} : ::TraceOf(found->second.sent);
}

void ModelPorts::ClearCommands()
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& [slot, port] : m_ports)
        port.sent.clear();
}

core::Transport::Volume ModelPorts::OpenVolume(int slot)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_ports.find(slot);
    if (found == m_ports.end())
        return nullptr;
    Port& port = found->second;
    if (port.model && !port.model->OpenRound())
        return nullptr;
    m_open[++m_lastVolume] = {slot, port.model ? port.model->generation() : 0};
    return reinterpret_cast<Volume>(m_lastVolume);
}

ModelPorts::Port* ModelPorts::PortOf(Volume volume)
{
    const auto open = m_open.find(reinterpret_cast<uintptr_t>(volume));
    if (open == m_open.end())
        return nullptr;
    Port& port = m_ports.at(open->second.slot);
    if (port.model && port.model->generation() != open->second.generation)
        return nullptr;  // the chip has left the bus since this volume was opened
    return &port;
}

bool ModelPorts::OnUsbBus(Volume volume)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return PortOf(volume) != nullptr;
}

void ModelPorts::CloseVolume(Volume volume)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_open.erase(reinterpret_cast<uintptr_t>(volume));
}

core::Reply ModelPorts::Send(Volume volume, const core::Command& command)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto open = m_open.find(reinterpret_cast<uintptr_t>(volume));
    if (open != m_open.end())
        m_ports.at(open->second.slot).sent.push_back({Bytes(command.cdb, command.cdb + core::CDB_LENGTH), command.length});
    Port* port = PortOf(volume);
    if (!port) {
        ModelAnswer gone{false, ModelError::NotConnected, 0, 0};
        return ReplyOf(gone, command.length);
    }
    if (port->plain) {
        // A stick that does not know the vendor commands: CHECK CONDITION, invalid opcode.
        ModelAnswer refused{true, ModelError::None, 0, 2, true, 5, 0x20, 0};
        return ReplyOf(refused, command.length);
    }
    const bool in = command.direction == core::DataDirection::In;
    Bytes copy;
    uint8_t* data = command.data;
    if (!command.direct) {
        copy.assign(command.data, command.data + command.length);
        data = copy.data();
    }
    const ModelAnswer answer = port->model->Execute({command.cdb, in ? 1 : 0, data, command.length});
    const core::Reply reply = ReplyOf(answer, command.length);
    if (!command.direct && in && reply.delivered && reply.scsiStatus == 0 && reply.moved <= command.length)
        std::memcpy(command.data, copy.data(), reply.moved);
    return reply;
}
