// Handing over one playback copy against allocating and copying the same bytes on the heap.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "driver_halves.h"
#include "platform/os.h"
#include "stream/ports.h"

namespace {

constexpr size_t kBytes = 4096;

void SetPlayBuffer(benchmark::State& state) {
    static bench::DriverHalves halves;
    bench::claimStream(halves);
    std::vector<unsigned char> data(kBytes, 3);
    for (auto _ : state) {
        tg::setPlayBuffer(data.data(), int32_t(kBytes), 0);
        tg::resetPlaybackPort(0);
    }
}

void AllocateAndCopy(benchmark::State& state) {
    std::vector<unsigned char> data(kBytes, 3);
    for (auto _ : state) {
        void* block = tg::os::heapAlloc(kBytes + 8);
        std::memcpy(block, data.data(), kBytes);
        benchmark::DoNotOptimize(block);
        tg::os::heapFree(block);
    }
}

BENCHMARK(SetPlayBuffer);
BENCHMARK(AllocateAndCopy);

}  // namespace
