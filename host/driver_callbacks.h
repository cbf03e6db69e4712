// The two driver callbacks that are not the buffer switch: the message handler and the
// sample-rate notification. They may run on any thread; the only state they touch is the
// lock-free record of driver events (driver_events.h).
#pragma once

#include "host/asio_abi.h"

namespace tg {

int32_t asioMessage(int32_t selector, int32_t value, void* message, double* opt);
void sampleRateDidChange(ASIOSampleRate sRate);

}  // namespace tg
