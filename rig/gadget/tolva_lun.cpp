#include "tolva_lun.h"

namespace {

constexpr uint8_t SCSI_GOOD = 0;

}  // namespace

TolvaLun::TolvaLun(const std::string& folder, const std::string& log, int eraseBusyPolls)
{
    m_model.UseFolder(folder);
    m_model.SetEraseBusyPolls(eraseBusyPolls);
    if (!log.empty())
        m_logOpen = m_log.Open(log);
}

// A request the model does not take at all, and an answer with a status other than
// GOOD, both become CHECK CONDITION with sense data: the only failure a bulk-only
// device can report.
ScsiReply TolvaLun::Execute(const ScsiCommand& c)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const ModelRequest request{c.cdb, c.in ? 1 : 0, c.data, c.length};
    const ModelAnswer answer = m_model.Execute(request);
    m_log.Add(request, answer);
    if (!answer.accepted)
        return {false, 0, answer.error == ModelError::IoDevice ? SENSE_HARDWARE_ERROR : SENSE_INVALID_OPCODE};
    if (answer.status != SCSI_GOOD) {
        const Sense sense = answer.sense ? Sense{answer.senseKey, answer.asc, answer.ascq} : SENSE_INVALID_FIELD;
        return {false, c.in ? answer.moved : 0, sense};
    }
    return {true, c.in ? answer.moved : c.length, {}};
}

void TolvaLun::LogRefused(const uint8_t* cdb, bool in, uint32_t length)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const ModelRequest request{cdb, in ? 1 : 0, nullptr, length};
    m_log.Add(request, ModelAnswer{false, ModelError::IoDevice, 0, 0});
}

bool TolvaLun::Away()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_model.state() == DeviceState::Away;
}

void TolvaLun::Back()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_model.OpenRound();
}

void TolvaLun::Save()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_model.Save();
}
