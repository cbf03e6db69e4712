// HostState: what the loaded driver reported. One instance, zero when the library loads.
#pragma once

#include <cstdint>

namespace tg {

struct HostState {
    int32_t inputChannelCount;
    int32_t outputChannelCount;
    int32_t bufferSizeMin;
    int32_t bufferSizeMax;
    int32_t bufferSizePreferred;
    double sampleRate;
    bool outputReadySupported;
    int32_t inputLatency;
    int32_t outputLatency;
    int32_t inputSampleBytes;
    int32_t outputSampleBytes;
};

extern HostState hostState;

}  // namespace tg
