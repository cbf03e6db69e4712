// For tests and benchmarks that set HostState and ChannelMap by hand and call the buffer switch
// directly: finish the stream as Prepare would (every entry's own width from its direction's,
// the ports in view, the switch's plan, a new switch count) and open the gate.
#pragma once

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

}  // namespace tg::test
