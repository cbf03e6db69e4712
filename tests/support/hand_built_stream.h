// For tests and benchmarks that set HostState and ChannelMap by hand and call the buffer switch
// directly: finish the stream as Prepare would (every entry's own width from its direction's,
// the ports in view, the switch's plan, a new switch count) and open the gate.
#pragma once

#include <cstdint>
#include <vector>

#include "host/channel_map.h"
#include "host/host_state.h"
#include "stream/ports.h"
#include "stream/switch_gate.h"
#include "stream/switch_plan.h"

namespace tg::test {

inline void openHandBuiltStream() {
    ChannelMap& m = channelMap;
    for (int32_t e = 0; e < m.outputCount + m.inputCount && e < kChannelMapEntries; ++e)
        m.sampleBytes[e] =
            m.bufferList[e].isInput ? hostState.inputSampleBytes : hostState.outputSampleBytes;
    playbackPortsUsed = 0;
    capturePortsUsed = 0;
    planSwitch();
    openStreamGate();
}

// Every port idle, both running flags clear and the host state as before any driver: what a
// hand-built stream starts from.
inline void emptyStreamState() {
    for (int k = 0; k < kPortsPerDirection; ++k) {
        resetPlaybackPort(k);
        resetCapturePort(k);
    }
    playbackRunning = 0;
    captureRunning = 0;
    hostState = HostState{};
}

// A stream of `outputs` and then `inputs` channels of 4-byte samples, `frames` a period, no
// switch started: every port idle and both running flags clear; halves[e][h] is half h of
// entry e (the outputs first).
inline void openStream(int outputs, int inputs, int32_t frames,
                       std::vector<uint32_t> (*halves)[2]) {
    emptyStreamState();
    hostState.bufferSizePreferred = frames;
    hostState.outputSampleBytes = 4;
    hostState.inputSampleBytes = 4;
    channelMap.outputCount = outputs;
    channelMap.inputCount = inputs;
    for (int e = 0; e < outputs + inputs; ++e) {
        const bool input = e >= outputs;
        channelMap.bufferList[e] = ASIOBufferInfo{input, input ? e - outputs : e, {nullptr, nullptr}};
        for (int h = 0; h < 2; ++h) {
            halves[e][h].assign(frames, 0);
            channelMap.bufferList[e].buffers[h] = halves[e][h].data();
        }
    }
    openHandBuiltStream();
}

}  // namespace tg::test
