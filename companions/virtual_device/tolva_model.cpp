#include "tolva_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "busy_wait.h"

namespace {

constexpr uint8_t VENDOR_OPCODE = 0x06;
constexpr uint8_t CMD_LINK = 0x51;
constexpr uint8_t CMD_ERASE = 0x53;
constexpr uint8_t CMD_SET_ADDRESS = 0x55;
constexpr uint8_t CMD_ERASE_STATUS = 0x56;
constexpr uint8_t CMD_RUN = 0x60;
constexpr uint8_t CMD_SELECT_AREA = 0x62;
constexpr uint8_t CMD_READ_BLOCK = 0x71;
constexpr uint8_t CMD_WRITE_BLOCK = 0x72;
constexpr uint8_t LINK_PROBE = 1;
constexpr int DATA_IN = 1;
constexpr int DATA_OUT = 0;

constexpr uint8_t SCSI_GOOD = 0x00;
constexpr uint8_t SCSI_CHECK_CONDITION = 0x02;
constexpr uint8_t ERASE_DONE = 0;
constexpr uint8_t ERASE_BUSY = 1;
constexpr uint32_t SECTOR = 512;
// The largest storage area modelled: a block beyond it is refused instead of growing
// the area's file without bound.
constexpr uint64_t AREA_LIMIT_BYTES = 4ull << 30;

uint32_t Le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

void TolvaModel::UseFolder(const std::string& folder)
{
    m_folder = folder;
    if (!m_folder.empty() && m_folder.back() != '\\' && m_folder.back() != '/')
        m_folder += '\\';
    m_area0.Open(m_folder + "area0.bin", false);
    m_area1.Open(m_folder + "area1.bin", false);
    m_memory.Load(m_folder + "memory.bin");
    FILE* f = std::fopen((m_folder + "state.txt").c_str(), "r");
    if (!f)
        return;
    char word[16] = {};
    unsigned program = 0;
    if (std::fscanf(f, "%15s %x", word, &program) >= 1 && std::strcmp(word, "running") == 0) {
        m_state = DeviceState::Running;
        m_program = program;
    }
    std::fclose(f);
}

void TolvaModel::SetAreaFile(int area, const std::string& path)
{
    this->area(area).Open(path, false);
}

void TolvaModel::Save() const
{
    if (m_folder.empty())
        return;
    m_memory.Save(m_folder + "memory.bin");
    FILE* f = std::fopen((m_folder + "state.txt").c_str(), "w");
    if (!f)
        return;
    // A device that is away when the process ends is back for the next one.
    if (m_state == DeviceState::Loader)
        std::fprintf(f, "loader\n");
    else
        std::fprintf(f, "running %08x\n", m_program);
    std::fclose(f);
}

void TolvaModel::SetState(DeviceState state)
{
    m_state = state;
    m_selectedArea = -1;
}

bool TolvaModel::OpenRound()
{
    if (m_state != DeviceState::Away)
        return true;
    if (m_awayLeft == 0) {
        m_state = DeviceState::Running;
        return true;
    }
    if (m_awayLeft > 0)
        --m_awayLeft;
    return false;
}

void TolvaModel::LeaveBus()
{
    m_program = m_address;
    m_state = DeviceState::Away;
    m_awayLeft = m_awayRounds;
    m_selectedArea = -1;
    m_erasing = false;
    ++m_generation;
    Save();
}

void TolvaModel::AnswerShort(uint8_t command, uint32_t bytes)
{
    m_faults[command].shortAnswer = true;
    m_faults[command].shortBytes = bytes;
}

void TolvaModel::AnswerStatus(uint8_t command, uint8_t status)
{
    m_faults[command].status = status;
}

void TolvaModel::AnswerWith(uint8_t command, const uint8_t (&answer)[8])
{
    m_faults[command].replaced = true;
    std::memcpy(m_faults[command].answer, answer, sizeof(answer));
}

void TolvaModel::CheckConditionNthCommand(int n, uint8_t senseKey, uint8_t asc, uint8_t ascq)
{
    m_checkCountdown = n;
    m_checkSense[0] = senseKey;
    m_checkSense[1] = asc;
    m_checkSense[2] = ascq;
}

// A device that took the whole data phase and then could not carry the command out (a
// flash program error, a bad sector): the count is whole, a block written is not stored,
// a read leaves the host's buffer as it was, and the sense data says why.
ModelAnswer TolvaModel::CheckConditionAfterData(const ModelRequest& request) const
{
    ModelAnswer answer{true, ModelError::None, request.length, SCSI_CHECK_CONDITION};
    answer.sense = true;
    answer.senseKey = m_checkSense[0];
    answer.asc = m_checkSense[1];
    answer.ascq = m_checkSense[2];
    return answer;
}

void TolvaModel::SetLatency(double microsecondsPerCommand, double bytesPerSecond)
{
    m_latencyMicroseconds = microsecondsPerCommand;
    m_bytesPerSecond = bytesPerSecond;
}

void TolvaModel::ClearFaults()
{
    m_refuseProbe = false;
    m_failCountdown = 0;
    m_pullCountdown = 0;
    m_checkCountdown = 0;
    m_stayBusy = false;
    m_latencyMicroseconds = 0;
    m_bytesPerSecond = 0;
    for (auto& f : m_faults)
        f = CommandFaults{};
    m_awayRounds = 0;
}

ModelAnswer TolvaModel::Execute(const ModelRequest& request)
{
    // A command takes its modelled time from its arrival: the model's own work (the
    // area file's access) is part of that time, as a device's is, not added to it.
    const long long arrival = BusyWaitStart();
    if (m_failCountdown > 0 && --m_failCountdown == 0)
        return {false, ModelError::IoDevice, 0, 0};
    if (m_pullCountdown > 0 && --m_pullCountdown == 0) {
        LeaveBus();
        m_awayLeft = -1;  // never back
        return {false, ModelError::NotConnected, 0, 0};
    }
    if (m_checkCountdown > 0 && --m_checkCountdown == 0)
        return CheckConditionAfterData(request);
    const CommandFaults& faults = m_faults[request.cdb[1]];
    uint32_t length = request.length;
    if (faults.shortAnswer)
        length = std::min(length, faults.shortBytes);
    ModelAnswer answer = Run(request, length);
    if (answer.accepted && faults.shortAnswer && faults.shortBytes > request.length)
        answer.moved = faults.shortBytes;  // a device that claims more than it was asked for
    if (answer.accepted && faults.status != SCSI_GOOD)
        answer.status = faults.status;
    double micros = m_latencyMicroseconds;
    if (m_bytesPerSecond > 0)
        micros += answer.moved * 1e6 / m_bytesPerSecond;
    BusyWaitUntil(arrival, micros);
    return answer;
}

ModelAnswer TolvaModel::Run(const ModelRequest& request, uint32_t length)
{
    if (request.cdb[0] != VENDOR_OPCODE)
        return {true, ModelError::None, 0, SCSI_CHECK_CONDITION};
    uint8_t command = request.cdb[1];
    if (command == CMD_LINK && request.cdb[2] == LINK_PROBE && m_refuseProbe)
        return {false, ModelError::InvalidFunction, 0, 0};
    if (command == CMD_READ_BLOCK || command == CMD_WRITE_BLOCK)
        return BlockCommand(request, length);
    return ShortCommand(request, length);
}

ModelAnswer TolvaModel::ShortCommand(const ModelRequest& request, uint32_t length)
{
    uint8_t answer[8] = {VENDOR_OPCODE, request.cdb[1]};
    if (!FillAnswer(request.cdb, answer))
        return {true, ModelError::None, 0, SCSI_CHECK_CONDITION};
    const CommandFaults& faults = m_faults[request.cdb[1]];
    if (faults.replaced)
        std::memcpy(answer, faults.answer, sizeof(answer));
    if (request.direction != DATA_IN)
        return {true, ModelError::None, length, SCSI_GOOD};
    uint32_t n = std::min<uint32_t>(length, sizeof(answer));
    if (request.data)
        std::memcpy(request.data, answer, n);
    return {true, ModelError::None, n, SCSI_GOOD};
}

// The answer of a short command; false when the device does not take it in its state.
bool TolvaModel::FillAnswer(const uint8_t* cdb, uint8_t (&answer)[8])
{
    const uint8_t sub = cdb[2];
    switch (cdb[1]) {
    case CMD_LINK:
        // A device found anew has no area selected: blocks go to its memory until the
        // host selects an area, so a second job can load its boot loader again.
        if (sub == LINK_PROBE)
            m_selectedArea = -1;
        answer[3] = sub;
        return true;
    case CMD_SET_ADDRESS:
        m_address = Le32(cdb + 2);
        return true;
    case CMD_RUN:
        LeaveBus();
        return true;
    case CMD_SELECT_AREA:
        if (m_state != DeviceState::Running || sub > 1)
            return false;
        m_selectedArea = sub;
        m_areaBase = sub == 1 ? m_address : 0;
        return true;
    case CMD_ERASE:
        if (m_state != DeviceState::Running)
            return false;
        m_erasing = true;
        m_eraseLeft = m_eraseBusyPolls;
        return true;
    case CMD_ERASE_STATUS:
        if (m_erasing && (m_stayBusy || m_eraseLeft > 0)) {
            --m_eraseLeft;
            answer[2] = ERASE_BUSY;
            return true;
        }
        if (m_erasing) {
            m_area1.Erase();
            m_erasing = false;
        }
        answer[2] = ERASE_DONE;
        return true;
    default:
        return false;
    }
}

ModelAnswer TolvaModel::BlockCommand(const ModelRequest& request, uint32_t length)
{
    const bool write = request.cdb[1] == CMD_WRITE_BLOCK;
    if (write != (request.direction == DATA_OUT) || !request.data)
        return {true, ModelError::None, 0, SCSI_CHECK_CONDITION};
    uint32_t n = std::min(length, Le32(request.cdb + 2));
    if (m_selectedArea < 0) {
        if (write)
            m_memory.Write(m_address, request.data, n);
        else
            m_memory.Read(m_address, request.data, n);
        m_address += n;
        return {true, ModelError::None, n, SCSI_GOOD};
    }
    AreaFile& file = area(m_selectedArea);
    uint64_t offset = (static_cast<uint64_t>(m_areaBase) + m_address) * SECTOR;
    if (offset + n > AREA_LIMIT_BYTES)
        return {true, ModelError::None, 0, SCSI_CHECK_CONDITION};
    if (write)
        file.Write(offset, request.data, n);
    else
        file.Read(offset, request.data, n);
    m_address += n / SECTOR;
    return {true, ModelError::None, n, SCSI_GOOD};
}
