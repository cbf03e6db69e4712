// The fixture of the batch-call tests: a device stepped at the level of the buffer switch and a
// fresh temporary current directory, so that each test starts without a call log.
//
// HostState and ChannelMap are set up by hand as Prepare would leave them: two outputs and two
// inputs whose buffer halves belong to the fixture, 4 frames per period, 2-byte output and
// 4-byte input samples. Every port starts empty and both running flags clear.
#pragma once

#if TONEGATE_PROFILE == 32

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/channel_map.h"
#include "host/host_state.h"
#include "platform/sim/machine.h"
#include "stream/buffer_switch.h"
#include "stream/ports.h"
#include "tests/support/hand_built_stream.h"

namespace tg {

class BatchFixture : public testing::Test {
protected:
    using Bytes = std::vector<unsigned char>;
    static constexpr int kFrames = 4;
    static constexpr int kOutSpan = kFrames * 2;
    static constexpr int kInSpan = kFrames * 4;
    static constexpr int kChannels = 2;

    void SetUp() override {
        emptyPorts();
        sim::reset();
        hostState = {};
        hostState.bufferSizePreferred = kFrames;
        hostState.outputSampleBytes = 2;
        hostState.inputSampleBytes = 4;
        channelMap = {};
        channelMap.outputCount = kChannels;
        channelMap.inputCount = kChannels;
        for (int ch = 0; ch < kChannels; ++ch) {
            channelMap.bufferList[ch] = {0, ch, {out_[ch][0], out_[ch][1]}};
            channelMap.bufferList[kChannels + ch] = {1, ch, {in_[ch][0], in_[ch][1]}};
        }
        test::openHandBuiltStream();

        ASSERT_NE(getcwd(savedDir_, sizeof savedDir_), nullptr);
        char tmpl[] = "/tmp/tg-batch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tempDir_ = tmpl;
        ASSERT_EQ(chdir(tmpl), 0);
    }

    void TearDown() override {
        emptyPorts();
        EXPECT_EQ(sim::liveHeapBlocks(), 0) << "a playback copy leaked";
        hostState = {};
        channelMap = {};
        if (!tempDir_.empty()) {
            EXPECT_EQ(chdir(savedDir_), 0);
            std::filesystem::remove_all(tempDir_);
        }
    }

    static void emptyPorts() {
        for (int k = 0; k < kPortsPerDirection; ++k) {
            resetPlaybackPort(k);
            resetCapturePort(k);
        }
        playbackRunning.store(0);
        captureRunning.store(0);
        freeRetiredCopies();
    }

    // One period: `input` (at most kInSpan bytes, the rest zero) arrives on input channel
    // `inChannel`; returns what the switch wrote to output channel `outChannel`.
    Bytes step(int outChannel = 0, const Bytes& input = {}, int inChannel = 0) {
        const int half = half_;
        half_ ^= 1;
        std::memset(in_[inChannel][half], 0, kInSpan);
        if (!input.empty()) std::memcpy(in_[inChannel][half], input.data(), input.size());
        std::memset(out_[outChannel][half], 0xEE, kOutSpan);
        bufferSwitchTimeInfo(nullptr, half, 0);
        return Bytes(out_[outChannel][half], out_[outChannel][half] + kOutSpan);
    }

    static Bytes pattern(size_t size, unsigned char first) {
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(first + i);
        return bytes;
    }

    static bool logExists() { return std::filesystem::exists("dll.log"); }
    static std::string readLog() {
        std::ifstream file("dll.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

private:
    unsigned char out_[kChannels][2][kOutSpan];
    unsigned char in_[kChannels][2][kInSpan];
    int half_ = 0;
    char savedDir_[PATH_MAX];
    std::string tempDir_;
};

}  // namespace tg

#endif
