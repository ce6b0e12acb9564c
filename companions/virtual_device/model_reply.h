// One command of the portable core's transport carried out by the Tolva model, for the
// in-process transports that stand in for a device where no Windows or Linux storage
// stack is (the core's tests, the Linux tool's virtual station).
#pragma once
#include <cstdint>

#include "command_log.h"
#include "core/transport.h"
#include "tolva_model.h"

// A buffered command's data travel through a copy of their own, as through a
// pass-through record or SG_IO's; the answer's sense comes in fixed format. `errorOf`
// gives the transport's own code for a request the model refused; `log`, when given,
// records the command.
core::Reply ExecuteOnModel(TolvaModel& model, const core::Command& command, uint32_t (*errorOf)(ModelError),
                           CommandLog* log = nullptr);
