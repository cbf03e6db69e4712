// Initialising the current driver, setting its sample rate, and finishing a stream.
#pragma once

#include "host/asio_abi.h"

namespace tg {

ASIOError initialize();
ASIOError setSampleRate(double rate);
// ASE_HWMalfunction when the driver's thread stays inside a switch: nothing is disposed of,
// reset or freed then (see stream/switch_gate.h).
ASIOError finish();
// The driver's latencies read again into HostState; on failure they stay as they were.
ASIOError refreshLatencies();

}  // namespace tg
