/*
 * Derives the switch's fixed figures from the channel map and host state: the counts are clamped
 * first, since the port masks follow from them, then each port gets its spans.
 */
#include "stream/switch_plan.h"

#include "host/channel_map.h"
#include "host/host_state.h"
#include "stream/ports.h"

namespace tg {

SwitchPlan switchPlan;

namespace {

int32_t clampPorts(int32_t count) {
    if (count < 0) return 0;
    return count < kPortsPerDirection ? count : kPortsPerDirection;
}

uint64_t portsFrom(int32_t first) {
    const uint64_t all = kPortsPerDirection >= 64 ? ~uint64_t{0}
                                                  : (uint64_t{1} << kPortsPerDirection) - 1;
    // Shifting by 64 would be undefined, hence the early 0. With first = 2, bits 0 and 1 are
    // cleared and the higher ports stay.
    return first >= 64 ? 0 : all & ~((uint64_t{1} << first) - 1);
}

}  // namespace

void planSwitch() {
    SwitchPlan& p = switchPlan;
    p.frames = hostState.bufferSizePreferred;
    p.outputs = clampPorts(channelMap.outputCount);
    p.inputs = clampPorts(channelMap.inputCount);
    p.unmappedPlaybackPorts = portsFrom(p.outputs);
    p.unmappedCapturePorts = portsFrom(p.inputs);
    for (int32_t k = 0; k < kPortsPerDirection; ++k) {
        p.playSpan[k] = spanBytes(p.frames, playbackSampleBytes(k));
        p.captureWidth[k] = captureSampleBytes(k);
        p.captureSpan[k] = spanBytes(p.frames, p.captureWidth[k]);
    }
}

}  // namespace tg
