// A driver's side of the stream for the benchmarks: 64 outputs and 64 inputs of 256 frames of
// 4-byte samples, their buffer halves owned here and entered in HostState and ChannelMap.
//
// HostState, ChannelMap and the port tables are the library's, one of each: a benchmark that
// uses them claims them first (claimStream), which enters its halves and, when another
// benchmark used the ports since, empties every port.
#pragma once

#include <cstddef>
#include <vector>

#include "host/channel_map.h"
#include "host/host_state.h"
#include "stream/ports.h"
#include "tests/support/hand_built_stream.h"

namespace bench {

constexpr int kChannels = 64;
constexpr int32_t kFrames = 256;
constexpr int32_t kSampleBytes = 4;
constexpr size_t kSpan = kFrames * kSampleBytes;

struct DriverHalves {
    std::vector<unsigned char> halves[2 * kChannels][2];

    DriverHalves() {
        for (auto& entry : halves)
            for (auto& half : entry) half.assign(kSpan, 1);
    }
    unsigned char* output(int channel, int half) { return halves[channel][half].data(); }
    unsigned char* input(int channel, int half) { return halves[kChannels + channel][half].data(); }

    // Enters these halves as the driver's, as Prepare would, and opens the stream.
    void enter() {
        using namespace tg;
        hostState.bufferSizePreferred = kFrames;
        hostState.outputSampleBytes = kSampleBytes;
        hostState.inputSampleBytes = kSampleBytes;
        channelMap.outputCount = kChannels;
        channelMap.inputCount = kChannels;
        for (int e = 0; e < 2 * kChannels; ++e) {
            channelMap.bufferList[e].isInput = e >= kChannels;
            channelMap.bufferList[e].channelNum = e % kChannels;
            for (int h = 0; h < 2; ++h) channelMap.bufferList[e].buffers[h] = halves[e][h].data();
        }
        test::openHandBuiltStream();
    }
};

// Every port empty and both flags clear, as after Prepare.
inline void emptyEveryPort() {
    using namespace tg;
    stopPlayback();
    stopCapture();
    for (int k = 0; k < kPortsPerDirection; ++k) {
        resetPlaybackPort(k);
        resetCapturePort(k);
    }
    playbackRunning = 0;
    captureRunning = 0;
}

// Claims the library's stream for `halves`: true when another user had it since this one's
// last claim (its ports are then empty).
inline bool claimStream(DriverHalves& halves) {
    static const DriverHalves* owner = nullptr;
    halves.enter();
    if (owner == &halves) return false;
    if (owner) emptyEveryPort();
    owner = &halves;
    return true;
}

}  // namespace bench
