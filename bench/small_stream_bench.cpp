// The fixed cost of the buffer switch: 2 outputs + 2 inputs of 32 frames, both ports of each
// direction playing and capturing, against its floor of copying and clearing the same bytes
// (sizes known only at run time). Everything is in the caches at this size, so what the ratio
// shows is the switch's own bookkeeping. Each is timed over kBatch periods at a time, in turn.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "driver_halves.h"
#include "period_stats.h"
#include "stream/buffer_switch.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

constexpr int kSmallChannels = 2;
constexpr int32_t kSmallFrames = 32;
constexpr int kBatch = 64;
constexpr int kStreamPeriods = 4096;  // of one hand-over

double nsSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
}

void BufferSwitch2x2At32Frames(benchmark::State& state) {
    static DriverHalves halves(kSmallChannels, kSmallFrames);
    claimStream(halves);
    const size_t span = size_t(tg::hostState.bufferSizePreferred) * tg::hostState.outputSampleBytes;
    const size_t streamBytes = kStreamPeriods * span;
    const std::vector<unsigned char> source(streamBytes, 0x5A);
    std::vector<std::vector<unsigned char>> captures(kSmallChannels,
                                                     std::vector<unsigned char>(streamBytes));
    std::vector<std::vector<unsigned char>> floorSources = captures, floorSinks = captures;
    int period = kStreamPeriods, floorPeriod = 0, half = 0;
    std::vector<double> switchNs, floorNs;
    for (auto _ : state) {
        if (period + kBatch > kStreamPeriods) {  // a new hand-over, untimed
            emptyEveryPort();
            for (int k = 0; k < kSmallChannels; ++k) {
                tg::setPlayBuffer(source.data(), int32_t(streamBytes), k);
                tg::setCaptureBuffer(captures[k].data(), int32_t(streamBytes), k);
            }
            tg::setRunning(tg::playbackRunning);
            tg::setRunning(tg::captureRunning);
            period = 0;
        }
        auto begin = Clock::now();
        for (int n = 0; n < kBatch; ++n) tg::bufferSwitchTimeInfo(nullptr, half ^= 1, 0);
        switchNs.push_back(nsSince(begin) / kBatch);
        period += kBatch;

        begin = Clock::now();
        for (int n = 0; n < kBatch; ++n) {
            const size_t at = size_t(floorPeriod) * span;
            floorPeriod = (floorPeriod + 1) % kStreamPeriods;
            half ^= 1;
            for (int k = 0; k < kSmallChannels; ++k)
                std::memcpy(halves.output(k, half), floorSources[k].data() + at, span);
            for (int k = 0; k < kSmallChannels; ++k) {
                std::memcpy(floorSinks[k].data() + at, halves.input(k, half), span);
                std::memset(halves.input(k, half), 0, span);
            }
            benchmark::ClobberMemory();
        }
        floorNs.push_back(nsSince(begin) / kBatch);
        state.SetIterationTime(switchNs.back() * 1e-9);
    }
    emptyEveryPort();
    state.counters["switch_ns"] = periodStats(switchNs).median;
    state.counters["floor_ns"] = periodStats(floorNs).median;
}

BENCHMARK(BufferSwitch2x2At32Frames)->UseManualTime()->Iterations(20000)->Repetitions(1);

}  // namespace
