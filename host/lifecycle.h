// Initialising the current driver, setting its sample rate, and finishing a stream.
#pragma once

#include "host/asio_abi.h"

namespace tg {

ASIOError initialize();
ASIOError setSampleRate(double rate);
ASIOError finish();

}  // namespace tg
