// A driver's side of the stream for the benchmarks: by default 64 outputs and 64 inputs of 256
// frames of 4-byte samples, their buffer halves owned here and entered in HostState and
// ChannelMap.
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
    int channels;    // per direction
    int32_t frames;  // per period
    std::vector<std::vector<unsigned char>> halves;  // outputs, then inputs; two per channel

    explicit DriverHalves(int channelsPerDirection = kChannels, int32_t framesPerPeriod = kFrames)
        : channels(channelsPerDirection),
          frames(framesPerPeriod),
          halves(size_t(4 * channels),
                 std::vector<unsigned char>(size_t(frames) * kSampleBytes, 1)) {}
    size_t span() const { return size_t(frames) * kSampleBytes; }
    unsigned char* output(int channel, int half) { return halves[2 * channel + half].data(); }
    unsigned char* input(int channel, int half) {
        return halves[2 * (channels + channel) + half].data();
    }

    // Enters these halves as the driver's, as Prepare would, and opens the stream.
    void enter() {
        using namespace tg;
        hostState.bufferSizePreferred = frames;
        hostState.outputSampleBytes = kSampleBytes;
        hostState.inputSampleBytes = kSampleBytes;
        channelMap.outputCount = channels;
        channelMap.inputCount = channels;
        for (int e = 0; e < 2 * channels; ++e) {
            channelMap.bufferList[e].isInput = e >= channels;
            channelMap.bufferList[e].channelNum = e % channels;
            for (int h = 0; h < 2; ++h)
                channelMap.bufferList[e].buffers[h] = halves[size_t(2 * e + h)].data();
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
