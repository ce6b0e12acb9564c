#include "model_reply.h"

#include <cstring>
#include <vector>

core::Reply ExecuteOnModel(TolvaModel& model, const core::Command& command, uint32_t (*errorOf)(ModelError),
                           CommandLog* log)
{
    core::Reply reply;
    const bool in = command.direction == core::DataDirection::In;
    std::vector<uint8_t> copy;
    uint8_t* data = command.data;
    if (!command.direct) {
        copy.assign(command.data, command.data + command.length);
        data = copy.data();
    }
    const ModelRequest request{command.cdb, in ? 1 : 0, data, command.length};
    const ModelAnswer answer = model.Execute(request);
    if (log)
        log->Add(request, answer);
    if (!answer.accepted) {
        reply.error = errorOf(answer.error);
        return reply;
    }
    reply.delivered = true;
    reply.scsiStatus = answer.status;
    reply.moved = answer.moved;
    if (answer.sense) {
        // Fixed format, current: the key in byte 2, the codes in bytes 12 and 13.
        reply.senseLength = 18;
        reply.sense[0] = 0x70;
        reply.sense[2] = answer.senseKey;
        reply.sense[12] = answer.asc;
        reply.sense[13] = answer.ascq;
    }
    if (!command.direct && in && answer.status == 0 && answer.moved <= command.length)
        std::memcpy(command.data, copy.data(), answer.moved);
    return reply;
}
