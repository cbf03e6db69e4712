// Handing over one playback copy against allocating and copying the same bytes on the heap,
// the size known only at run time in both; and handing over a copy that replaces the pending
// one of a playing port (the latest wins), the common case of an application that hands over
// ahead.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "driver_halves.h"
#include "platform/os.h"
#include "stream/play_copy.h"
#include "stream/ports.h"

namespace {


void SetPlayBuffer(benchmark::State& state) {
    static bench::DriverHalves halves;
    bench::claimStream(halves);
    const size_t bytes = size_t(state.range(0));
    std::vector<unsigned char> data(bytes, 3);
    for (auto _ : state) {
        tg::setPlayBuffer(data.data(), int32_t(bytes), 0);
        tg::resetPlaybackPort(0);
    }
}

void AllocateAndCopy(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0));
    std::vector<unsigned char> data(bytes, 3);
    for (auto _ : state) {
        void* block = tg::os::heapAlloc(bytes + 16);
        std::memcpy(static_cast<unsigned char*>(block) + 16, data.data(), bytes);
        benchmark::DoNotOptimize(block);
        tg::os::heapFree(block);
    }
}

// The port plays a current copy with one pending behind it; every hand-over replaces the
// pending one.
void ReplacePendingCopy(benchmark::State& state) {
    static bench::DriverHalves halves;
    bench::claimStream(halves);
    const size_t bytes = size_t(state.range(0));
    std::vector<unsigned char> data(bytes, 3);
    tg::setPlayBuffer(data.data(), int32_t(bytes), 0);
    tg::setPlayBuffer(data.data(), int32_t(bytes), 0);
    for (auto _ : state) tg::setPlayBuffer(data.data(), int32_t(bytes), 0);
    tg::resetPlaybackPort(0);
    tg::freeRetiredCopies();
}

BENCHMARK(SetPlayBuffer)->Arg(4096);
BENCHMARK(AllocateAndCopy)->Arg(4096);
BENCHMARK(ReplacePendingCopy)->Arg(4096)->Arg(1 << 20);
BENCHMARK(AllocateAndCopy)->Arg(1 << 20);

}  // namespace
