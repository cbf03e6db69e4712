// One buffer switch with 64 outputs and 64 inputs of 256 frames, every port playing or
// capturing, against the floor of copying and clearing the same bytes with memcpy/memset.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "driver_halves.h"
#include "stream/buffer_switch.h"
#include "stream/ports.h"

namespace {

using namespace bench;

constexpr int kPeriodsPerCopy = 2048;  // hand over again after this many periods
constexpr size_t kCopy = kSpan * kPeriodsPerCopy;

struct Stream : DriverHalves {
    std::vector<unsigned char> source = std::vector<unsigned char>(kCopy, 0x5A);
    // The floor reads what the ports hold: one copy per channel.
    std::vector<std::vector<unsigned char>> sources =
        std::vector<std::vector<unsigned char>>(kChannels, std::vector<unsigned char>(kCopy, 0x5A));
    std::vector<std::vector<unsigned char>> captures =
        std::vector<std::vector<unsigned char>>(kChannels, std::vector<unsigned char>(kCopy));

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
