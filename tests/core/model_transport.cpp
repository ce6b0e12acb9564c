#include "model_transport.h"

#include <string>

#include <unistd.h>

#include "model_reply.h"

namespace {

// The system's codes for the model's failed requests, as the virtual device gives them.
constexpr uint32_t ERROR_INVALID_FUNCTION = 1;
constexpr uint32_t ERROR_IO_DEVICE = 1117;
constexpr uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;

uint32_t ErrorOf(ModelError error)
{
    switch (error) {
    case ModelError::IoDevice:
        return ERROR_IO_DEVICE;
    case ModelError::NotConnected:
        return ERROR_DEVICE_NOT_CONNECTED;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

}  // namespace

ModelTransport::ModelTransport()
{
    static int made = 0;
    m_folder = std::filesystem::temp_directory_path() /
               ("tolva-core-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    std::filesystem::create_directories(m_folder);
    model.area(0).Open((m_folder / "area0.bin").string(), true);
    model.area(1).Open((m_folder / "area1.bin").string(), true);
}

ModelTransport::~ModelTransport()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

core::Transport::Volume ModelTransport::OpenVolume(int drive)
{
    if (drive != DEVICE_DRIVE || !model.OpenRound())
        return nullptr;
    ++opens;
    m_generations[++m_lastVolume] = model.generation();
    return reinterpret_cast<Volume>(m_lastVolume);
}

bool ModelTransport::OnUsbBus(Volume volume)
{
    const auto found = m_generations.find(reinterpret_cast<uintptr_t>(volume));
    return found != m_generations.end() && found->second == model.generation();
}

void ModelTransport::CloseVolume(Volume volume)
{
    ++closes;
    m_generations.erase(reinterpret_cast<uintptr_t>(volume));
}

core::Reply ModelTransport::Send(Volume volume, const core::Command& command)
{
    const bool in = command.direction == core::DataDirection::In;
    sent.push_back({Bytes(command.cdb, command.cdb + core::CDB_LENGTH), command.direction, command.length,
                    command.direct, in ? Bytes() : Bytes(command.data, command.data + command.length)});
    core::Reply reply;
    if (!OnUsbBus(volume)) {
        reply.error = ERROR_DEVICE_NOT_CONNECTED;
        return reply;
    }
    return ExecuteOnModel(model, command, &ErrorOf);
}

Bytes Cdb(uint8_t command, std::initializer_list<uint8_t> parameter)
{
    Bytes cdb(10, 0);
    cdb[0] = 0x06;
    cdb[1] = command;
    std::copy(parameter.begin(), parameter.end(), cdb.begin() + 2);
    return cdb;
}

Bytes SetAddress(uint32_t a) { return Cdb(0x55, {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)}); }

std::vector<Bytes> Cdbs(const std::vector<SentCommand>& sent)
{
    std::vector<Bytes> cdbs;
    for (const SentCommand& s : sent)
        cdbs.push_back(s.cdb);
    return cdbs;
}
