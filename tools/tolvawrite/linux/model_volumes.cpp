#include "model_volumes.h"

#include "model_reply.h"
#include "tolvawriter.h"

namespace {

// The failures the library's own transport reports for what the model does.
uint32_t ErrorOf(ModelError error)
{
    switch (error) {
    case ModelError::NotConnected: return TOLVA_ERROR_NO_CONNECT;
    case ModelError::IoDevice: return TOLVA_ERROR_HOST_ERROR;
    default: return TOLVA_ERROR_DRIVER(0x06);
    }
}

}  // namespace

ModelVolumes::~ModelVolumes()
{
    for (const auto& d : m_devices)
        d->model.Save();
}

TolvaModel& ModelVolumes::Add(const std::string& port, int slot, const std::string& folder)
{
    auto device = std::make_unique<Device>();
    device->port = port;
    device->slot = slot;
    device->model.UseFolder(folder);
    m_devices.push_back(std::move(device));
    return m_devices.back()->model;
}

core::Transport::Volume ModelVolumes::OpenVolume(int drive)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& d : m_devices) {
        if (d->slot != drive || !d->model.OpenRound())
            continue;
        m_open[++m_last] = {d.get(), d->model.generation()};
        return reinterpret_cast<Volume>(m_last);
    }
    return nullptr;
}

bool ModelVolumes::OnUsbBus(Volume volume)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_open.find(reinterpret_cast<uintptr_t>(volume));
    return found != m_open.end() && found->second.generation == found->second.device->model.generation();
}

void ModelVolumes::CloseVolume(Volume volume)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_open.find(reinterpret_cast<uintptr_t>(volume));
    if (found == m_open.end())
        return;
    found->second.device->model.Save();
    m_open.erase(found);
}

core::Reply ModelVolumes::Send(Volume volume, const core::Command& command)
{
    std::lock_guard<std::mutex> hold(m_lock);
    core::Reply reply;
    const auto found = m_open.find(reinterpret_cast<uintptr_t>(volume));
    // A volume opened before its device left the bus reaches nothing any more.
    if (found == m_open.end() || found->second.generation != found->second.device->model.generation()) {
        reply.error = TOLVA_ERROR_NO_CONNECT;
        return reply;
    }
    return ExecuteOnModel(found->second.device->model, command, &ErrorOf, &m_log);
}
