// A driver's side of the stream for the benchmarks: 64 outputs and 64 inputs of 256 frames of
// 4-byte samples, their buffer halves owned here and entered in HostState and ChannelMap.
#pragma once

#include <cstddef>
#include <vector>

#include "host/channel_map.h"
#include "host/host_state.h"
#include "tests/support/hand_built_stream.h"

namespace bench {

constexpr int kChannels = 64;
constexpr int32_t kFrames = 256;
constexpr int32_t kSampleBytes = 4;
constexpr size_t kSpan = kFrames * kSampleBytes;

struct DriverHalves {
    std::vector<unsigned char> halves[2 * kChannels][2];

    DriverHalves() {
        using namespace tg;
        hostState.bufferSizePreferred = kFrames;
        hostState.outputSampleBytes = kSampleBytes;
        hostState.inputSampleBytes = kSampleBytes;
        channelMap.outputCount = kChannels;
        channelMap.inputCount = kChannels;
        for (int e = 0; e < 2 * kChannels; ++e) {
            channelMap.bufferList[e].isInput = e >= kChannels;
            channelMap.bufferList[e].channelNum = e % kChannels;
            for (int h = 0; h < 2; ++h) {
                halves[e][h].assign(kSpan, 1);
                channelMap.bufferList[e].buffers[h] = halves[e][h].data();
            }
        }
        test::openHandBuiltStream();
    }
};

}  // namespace bench
