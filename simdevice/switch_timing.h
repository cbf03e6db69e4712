// Timing=1: the device times the host's buffer switch of every period, and right after it a
// floor on the same halves: copy and clear of the same bytes (every output half filled from a
// ring of the device's own, every input half copied into another and cleared), so that a
// benchmark gets both from the driver's own thread, paced as the driver paces them. The rings
// hold kRingPeriods spans per channel, far more than the caches, as a host's copies would.
#pragma once

#include <cstdint>
#include <vector>

#include "simdevice/channel_buffers.h"

namespace tg::simdevice {

class CopyFloor {
public:
    static constexpr int kRingPeriods = 256;

    // Rings for the buffers of the latest createBuffers.
    void configure(const std::vector<ChannelBuffer>& buffers);
    // Copies and clears the halves `index`; its time in nanoseconds.
    int64_t run(std::vector<ChannelBuffer>& buffers, int index);

private:
    std::vector<std::vector<uint8_t>> rings_;  // one per buffer, in list order
    int period_ = 0;
};

}  // namespace tg::simdevice
