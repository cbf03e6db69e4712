// The buffer switch while an application thread hands over at full speed: the mean and the
// worst time of one switch (64 + 64 channels, 256 frames), as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "driver_halves.h"
#include "stream/buffer_switch.h"
#include "stream/ports.h"

namespace {

using namespace bench;

void SwitchWhileHandingOver(benchmark::State& state) {
    using namespace tg;
    DriverHalves driver;
    std::atomic<bool> done{false};
    std::thread application([&] {
        std::vector<unsigned char> chunk(3 * kSpan / 2, 7);  // runs out inside a span
        std::vector<std::vector<unsigned char>> captures(kChannels,
                                                         std::vector<unsigned char>(4 * kSpan));
        for (int n = 0; !done; ++n) {
            const int port = n % kChannels;
            setPlayBuffer(chunk.data(), int32_t(chunk.size()), port);
            if (n % 8 == 0) setCaptureBuffer(captures[port].data(), int32_t(4 * kSpan), port);
            setRunning(playbackRunning);
            setRunning(captureRunning);
        }
    });
    double worst = 0, total = 0;
    int period = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        bufferSwitchTimeInfo(nullptr, period++ & 1, 0);
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin)
                .count();
        worst = std::max(worst, ns);
        total += ns;
    }
    done = true;
    application.join();
    stopPlayback();
    stopCapture();
    for (int k = 0; k < kPortsPerDirection; ++k) resetPlaybackPort(k);
    state.counters["mean_ns"] = total / double(state.iterations());
    state.counters["worst_ns"] = worst;
}

BENCHMARK(SwitchWhileHandingOver)->Iterations(20000);

}  // namespace
