// Prepare: map every channel, create the driver's buffers with our callbacks, learn the sample
// widths and latencies, reset the ports of the existing channels and start the driver.
#pragma once

#include "host/asio_abi.h"

namespace tg {

extern ASIOCallbacks callbacks;

ASIOError prepare();

}  // namespace tg
