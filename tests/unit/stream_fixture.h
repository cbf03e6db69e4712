// A stream without a driver: HostState and ChannelMap filled by hand, driver buffer halves
// owned by the fixture, and periods run by calling the buffer switch directly, as a driver
// thread would. Every port starts empty and both flags clear.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/channel_map.h"
#include "host/host_state.h"
#include "platform/sim/machine.h"
#include "stream/buffer_switch.h"
#include "stream/ports.h"
#include "tests/support/hand_built_stream.h"

namespace tg::test {

using Bytes = std::vector<unsigned char>;

class StreamFixture : public ::testing::Test {
protected:
    static constexpr int kPorts = kPortsPerDirection;

    // outputs/inputs channels, `frames` per period, sample widths in bytes.
    void setUpStream(int outputs, int inputs, int32_t frames, int32_t outBytes, int32_t inBytes) {
        sim::reset();
        emptyStreamState();
        hostState.outputChannelCount = outputs;
        hostState.inputChannelCount = inputs;
        hostState.bufferSizePreferred = frames;
        hostState.outputSampleBytes = outBytes;
        hostState.inputSampleBytes = inBytes;
        channelMap.outputCount = outputs;
        channelMap.inputCount = inputs;
        halves_.assign(outputs + inputs, {Bytes(), Bytes()});
        for (int e = 0; e < outputs + inputs; ++e) {
            const bool input = e >= outputs;
            const size_t size = size_t(frames) * (input ? inBytes : outBytes);
            ASIOBufferInfo& b = channelMap.bufferList[e];
            b.isInput = input;
            b.channelNum = input ? e - outputs : e;
            for (int h = 0; h < 2; ++h) {
                halves_[e][h].assign(size, 0xEE);  // what a driver leaves in an unwritten half
                b.buffers[h] = size ? halves_[e][h].data() : nullptr;
            }
        }
        index_ = 0;
        openHandBuiltStream();
    }

    void TearDown() override {
        for (int k = 0; k < kPorts; ++k) {
            resetPlaybackPort(k);
            resetCapturePort(k);
        }
        freeRetiredCopies();  // what the switch retired, as the next export call frees it
        EXPECT_EQ(sim::liveHeapBlocks(), 0) << "every copy is released exactly once";
    }

    // One period; returns the half of the given output channel that it filled.
    Bytes period(int outputChannel = 0) {
        const int half = index_;
        index_ ^= 1;
        bufferSwitchTimeInfo(nullptr, half, 0);
        if (outputChannel >= channelMap.outputCount) return {};
        return halves_[outputChannel][half];
    }

    // Writes the input half that the next period reads, for input channel j, in place.
    void feedInput(int j, const Bytes& bytes) {
        Bytes& half = halves_[channelMap.outputCount + j][index_];
        ASSERT_EQ(bytes.size(), half.size());
        std::copy(bytes.begin(), bytes.end(), half.begin());
    }
    const Bytes& lastInput(int j) { return halves_[channelMap.outputCount + j][index_ ^ 1]; }

    static Bytes pattern(size_t n, unsigned char seed) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 7 + i / 251);
        return b;
    }

    static bool playing() { return isRunning(playbackRunning); }
    static bool capturing() { return isRunning(captureRunning); }

    std::vector<std::vector<Bytes>> halves_;
    int index_ = 0;
};

}  // namespace tg::test
