// The two buffer-switch entry points that Prepare hands to the driver. They run on the
// driver's real-time thread: no allocation, no lock, no system call, no output; releasing a
// played copy is the only heap call.
#pragma once

#include "host/asio_abi.h"

namespace tg {

void bufferSwitch(int32_t doubleBufferIndex, ASIOBool directProcess);
ASIOTime* bufferSwitchTimeInfo(ASIOTime* params, int32_t doubleBufferIndex,
                               ASIOBool directProcess);

}  // namespace tg
