// What an export costs right after every port's copy ended in one period, with copies of 1 KiB
// to 8 MiB: the first per-port query against the same query with nothing retired, and the
// first hand-over of a copy of the same size against allocating and copying its bytes on the
// heap, both timed in the same iteration. The reclaimer runs as it does in a prepared stream.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "driver_halves.h"
#include "period_stats.h"
#include "platform/os.h"
#include "stream/buffer_switch.h"
#include "stream/copy_reclaimer.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

double nsSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
}

void exportsAfterCopiesEnd(benchmark::State& state, size_t bytes) {
    static DriverHalves halves;
    claimStream(halves);
    tg::startReclaimer();
    const std::vector<unsigned char> data(bytes, 0x5A);
    const int32_t length = int32_t(bytes);
    std::vector<double> idlePoll, poll, handOver, floor;
    int half = 0;
    for (auto _ : state) {
        for (int k = 0; k < kChannels; ++k) tg::setPlayBuffer(data.data(), length, k);
        tg::setRunning(tg::playbackRunning);
        auto begin = Clock::now();
        benchmark::DoNotOptimize(tg::portPlaying(kChannels));  // nothing retired yet
        idlePoll.push_back(nsSince(begin));
        while (!tg::playbackPorts[0].idle.load()) tg::bufferSwitchTimeInfo(nullptr, half ^= 1, 0);

        begin = Clock::now();
        benchmark::DoNotOptimize(tg::portPlaying(0));
        poll.push_back(nsSince(begin));
        // The floor: the same bytes into a block of the same size, fresh from the heap. The
        // two take turns at going first, so that neither always finds the source cached.
        void* block = nullptr;
        auto timeFloor = [&] {
            const size_t size = bytes + offsetof(tg::PlayCopy, bytes);
            const auto at = Clock::now();
            block = tg::os::heapAlloc(size);
            std::memcpy(static_cast<unsigned char*>(block) + offsetof(tg::PlayCopy, bytes),
                        data.data(), bytes);
            benchmark::ClobberMemory();
            floor.push_back(nsSince(at));
        };
        const bool floorFirst = handOver.size() & 1;
        if (floorFirst) timeFloor();
        begin = Clock::now();
        tg::setPlayBuffer(data.data(), length, 0);
        handOver.push_back(nsSince(begin));
        if (!floorFirst) timeFloor();
        state.SetIterationTime(handOver.back() * 1e-9);
        tg::os::heapFree(block);
        emptyEveryPort();
    }
    tg::stopReclaimer();
    tg::freeRetiredCopies();
    state.counters["idle_poll_ns"] = periodStats(idlePoll).median;
    state.counters["poll_ns"] = periodStats(poll).median;
    state.counters["poll_max_ns"] = periodStats(poll).max;
    state.counters["handover_ns"] = periodStats(handOver).median;
    state.counters["floor_ns"] = periodStats(floor).median;
}

const bool registered = [] {
    for (const auto& [name, bytes] : {std::pair<const char*, size_t>{"1KiB", 1024},
                                      {"64KiB", 64 * 1024},
                                      {"1MiB", 1024 * 1024},
                                      {"8MiB", 8 * 1024 * 1024}}) {
        const size_t b = bytes;
        benchmark::RegisterBenchmark((std::string("ExportsAfterCopiesEnd") + name).c_str(),
                                     [b](benchmark::State& s) { exportsAfterCopiesEnd(s, b); })
            ->UseManualTime()
            ->Iterations(b > 1024 * 1024 ? 6 : b > 64 * 1024 ? 16 : 64)
            ->Repetitions(1);
    }
    return true;
}();

}  // namespace
