// What the buffer switch needs to know of the stream, fixed when the stream opens: the frames
// of a period, which entries of the buffer list are outputs and inputs, and each port's bytes
// per period. The driver made its halves for these sizes, so the switch works from this copy
// and never from what changes later: a second Initialize reads the driver's preferred buffer
// size again, and a driver may write into the buffer list it was given.
#pragma once

#include <cstdint>

#include "platform/profile.h"

namespace tg {

struct SwitchPlan {
    static constexpr int N = kPortsPerDirection;
    int32_t frames = 0;   // per period
    int32_t outputs = 0;  // entries 0 .. outputs - 1: output channel k on playback port k
    int32_t inputs = 0;   // the next ones: input channel j on capture port j
    // Of each direction, the ports that are not a mapped channel.
    uint64_t unmappedPlaybackPorts = 0;
    uint64_t unmappedCapturePorts = 0;
    // Bytes per period of each port: its channel's half when mapped, the direction's width
    // otherwise; and each capture port's sample width.
    int64_t playSpan[N] = {};
    int64_t captureSpan[N] = {};
    int32_t captureWidth[N] = {};
};

extern SwitchPlan switchPlan;

// Fixes the plan from ChannelMap and HostState. Only while the stream gate is closed and no
// switch is in progress: right before the gate opens.
void planSwitch();

inline int64_t spanBytes(int64_t frames, int32_t sampleBytes) {
    const int64_t bytes = frames * sampleBytes;
    return bytes > 0 ? bytes : 0;
}

}  // namespace tg
