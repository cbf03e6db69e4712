// Recording through the library's capture ports: one buffer per port for the whole length,
// armed before the start, filled by the driver in place, and polled until every port is idle.
#pragma once

#include <cstdint>
#include <vector>

#include "context.h"

namespace cli {

// Captures `frames` frames of `width`-byte samples from each of `ports` into buffers (resized
// to frames x width each). Returns 0, or 1 after reporting why capture failed.
int captureFrames(Context& ctx, const std::vector<int>& ports, int width, int64_t frames,
                  double rate, int32_t periodFrames, std::vector<std::vector<uint8_t>>& buffers);

// Arms `ports` like captureFrames and returns, for a caller that starts capture together with
// playback; 0, or 1 after reporting. Then waitForCapture.
int armCapture(Context& ctx, const std::vector<int>& ports, int width, int64_t frames,
               std::vector<std::vector<uint8_t>>& buffers);

// Polls until every port is idle, showing progress when showProgress; 0, or 1 after
// reporting a driver that stopped switching buffers.
int waitForCapture(Context& ctx, const std::vector<int>& ports, double seconds, bool showProgress);

}  // namespace cli
