#include "host/prepare.h"

#include "host/asio_host.h"
#include "host/channel_map.h"
#include "host/driver_callbacks.h"
#include "host/host_state.h"
#include "host/sample_types.h"
#include "stream/buffer_switch.h"
#include "stream/ports.h"

namespace tg {

ASIOCallbacks callbacks{};

namespace {
// A driver with more channels than ports in a direction has its first channels mapped.
int32_t mapped(int32_t channels) {
    if (channels < 0) return 0;
    return channels < kPortsPerDirection ? channels : kPortsPerDirection;
}
}  // namespace

ASIOError prepare() {
    // Clear both flags, and let a switch that saw them set return, before touching any port.
    playbackRunning.fetch_and(~1u);
    captureRunning.fetch_and(~1u);
    waitForSwitch();

    callbacks.bufferSwitch = &bufferSwitch;
    callbacks.sampleRateDidChange = &sampleRateDidChange;
    callbacks.asioMessage = &asioMessage;
    callbacks.bufferSwitchTimeInfo = &bufferSwitchTimeInfo;

    ChannelMap& m = channelMap;
    const int32_t outputs = mapped(hostState.outputChannelCount);
    const int32_t inputs = mapped(hostState.inputChannelCount);
    for (int32_t i = 0; i < outputs; ++i) {
        m.bufferList[i] = ASIOBufferInfo{0, i, {nullptr, nullptr}};
        resetPlaybackPort(i);
    }
    for (int32_t j = 0; j < inputs; ++j) {
        m.bufferList[outputs + j] = ASIOBufferInfo{1, j, {nullptr, nullptr}};
        resetCapturePort(j);
    }
    m.inputCount = inputs;
    m.outputCount = outputs;

    const int32_t entries = inputs + outputs;
    if (ASIOCreateBuffers(m.bufferList, entries, hostState.bufferSizePreferred, &callbacks) ==
        ASE_OK) {
        ASIOError last = ASE_OK;
        for (int32_t e = 0; e < entries; ++e) {
            ASIOChannelInfo& info = m.channelList[e];
            info.channel = m.bufferList[e].channelNum;
            info.isInput = m.bufferList[e].isInput;
            last = ASIOGetChannelInfo(&info);
            if (last != ASE_OK) continue;
            if (const int32_t width = sampleTypeBytes(info.type))
                (info.isInput ? hostState.inputSampleBytes : hostState.outputSampleBytes) = width;
        }
        if (last == ASE_OK) ASIOGetLatencies(&hostState.inputLatency, &hostState.outputLatency);
    }
    return ASIOStart();
}

}  // namespace tg
