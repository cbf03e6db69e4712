// One buffer switch with 64 outputs and 64 inputs of 256 frames, every port playing or
// capturing, against the floor of copying and clearing the same bytes with memcpy/memset.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "host/channel_map.h"
#include "host/host_state.h"
#include "stream/buffer_switch.h"
#include "stream/ports.h"

namespace {

constexpr int kChannels = 64;
constexpr int32_t kFrames = 256;
constexpr int32_t kSampleBytes = 4;
constexpr size_t kSpan = kFrames * kSampleBytes;
constexpr int kPeriodsPerCopy = 2048;  // hand over again after this many periods
constexpr size_t kCopy = kSpan * kPeriodsPerCopy;

struct Stream {
    std::vector<unsigned char> halves[2 * kChannels][2];
    std::vector<unsigned char> source = std::vector<unsigned char>(kCopy, 0x5A);
    // The floor reads what the ports hold: one copy per channel.
    std::vector<std::vector<unsigned char>> sources =
        std::vector<std::vector<unsigned char>>(kChannels, std::vector<unsigned char>(kCopy, 0x5A));
    std::vector<std::vector<unsigned char>> captures =
        std::vector<std::vector<unsigned char>>(kChannels, std::vector<unsigned char>(kCopy));

    Stream() {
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
    }

    void handOver() {
        using namespace tg;
        for (int k = 0; k < kChannels; ++k) {
            setPlayBuffer(source.data(), int32_t(kCopy), k);
            setCaptureBuffer(captures[k].data(), int32_t(kCopy), k);
        }
        setRunning(playbackRunning);
        setRunning(captureRunning);
    }
};

void BufferSwitch64x64(benchmark::State& state) {
    Stream s;
    int period = 0;
    for (auto _ : state) {
        if (period % kPeriodsPerCopy == 0) {
            state.PauseTiming();
            tg::stopPlayback();
            tg::stopCapture();
            s.handOver();
            state.ResumeTiming();
        }
        tg::bufferSwitchTimeInfo(nullptr, period & 1, 0);
        ++period;
    }
    tg::stopPlayback();
    tg::stopCapture();
    state.SetBytesProcessed(state.iterations() * 2 * kChannels * kSpan);
}

void CopyAndClearFloor64x64(benchmark::State& state) {
    Stream s;
    int period = 0;
    // The span as the switch has it: known only at run time.
    const size_t span = size_t(tg::hostState.bufferSizePreferred) * tg::hostState.outputSampleBytes;
    for (auto _ : state) {
        const int half = period & 1;
        const size_t at = (period % kPeriodsPerCopy) * span;
        for (int k = 0; k < kChannels; ++k)
            std::memcpy(s.halves[k][half].data(), s.sources[k].data() + at, span);
        for (int k = 0; k < kChannels; ++k) {
            unsigned char* input = s.halves[kChannels + k][half].data();
            std::memcpy(s.captures[k].data() + at, input, span);
            std::memset(input, 0, span);
        }
        benchmark::ClobberMemory();
        ++period;
    }
    state.SetBytesProcessed(state.iterations() * 2 * kChannels * kSpan);
}

BENCHMARK(BufferSwitch64x64);
BENCHMARK(CopyAndClearFloor64x64);

}  // namespace
