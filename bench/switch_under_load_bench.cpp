// The buffer switch (64 + 64 channels, 256 frames) while an application thread keeps every
// port playing and capturing at full speed: it hands a new copy to every port over and over
// (each replaces the one pending, so the heap is busy all the time), and queues each port's
// next capture buffer as soon as the previous one fills. The driver side is paced like a
// driver: one period a millisecond, in turn the switch and two floors (copy and clear of the
// same bytes on the same halves, with sizes known only at run time as the switch has them),
// each timed:
// - the fresh floor, from and into rings of its own that nobody else touches;
// - the contended floor, the one a driver competes with: the application thread, working at
//   full speed on another core, rewrites once a period the span of its sources that it copies
//   in the period after the next and zeroes that span of its captures' rings, so that each
//   period copies bytes another core wrote within the last period and no longer writes, as
//   the switch copies what the application handed over shortly before and fills the buffers
//   it zeroed.
// Each floor's rings hold 128 MiB, more than the caches. The driver side and the application
// thread each keep to a CPU of their own (two_cpus.h); counter `apart` is 0 when the process
// may run on only one CPU, and the load is then not measured as it should be. The library's
// reclaimer runs as in a prepared stream, on the driver side's CPU (as under wine); without it
// every hand-over of the application would do its work.
// Two loads: copies of 1.5 periods and capture buffers of 4 (SwitchUnderLoad64x64), and copies
// of 8 periods and capture buffers of 16 (SwitchUnderLoadLongCopies64x64): the same bytes a
// period, with a fifth of the take-overs, each of which fetches what the application's core
// wrote last (the pending slot or queued buffer, the copy's first line).
// Counters: median, 99.9th percentile and maximum of each, the ports found playing and
// capturing when a switch began (64 each when the load is what it should be), and the
// take-overs of a period (copies and capture buffers that begin in it, from their lengths).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "driver_halves.h"
#include "period_stats.h"
#include "stream/buffer_switch.h"
#include "stream/capture_queue.h"
#include "stream/copy_reclaimer.h"
#include "two_cpus.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

constexpr int kSwitches = 5000;  // and as many floors
constexpr auto kPace = std::chrono::milliseconds(1);
constexpr size_t kRingBytes = size_t{128} << 20;  // of each floor's rings in all

// The period's span as the switch has it: known only at run time.
size_t runTimeSpan() {
    return size_t(tg::hostState.bufferSizePreferred) * size_t(tg::hostState.outputSampleBytes);
}

// The rings of a floor: a source and a sink per channel, of kRingBytes in all, and the span
// its next period copies.
struct Rings {
    const size_t spans = kRingBytes / (2 * kChannels * runTimeSpan());
    std::vector<std::vector<unsigned char>> sources = std::vector<std::vector<unsigned char>>(
        kChannels, std::vector<unsigned char>(spans * runTimeSpan(), 3));
    std::vector<std::vector<unsigned char>> sinks = std::vector<std::vector<unsigned char>>(
        kChannels, std::vector<unsigned char>(spans * runTimeSpan()));
    std::atomic<size_t> next{0};
};

// What the application hands over: copies of `copyHalfSpans` / 2 periods, capture buffers of
// `captureSpans` periods.
struct Load {
    int copyHalfSpans;
    int captureSpans;
    double takeOversPerPeriod() const {
        return kChannels * (2.0 / copyHalfSpans + 1.0 / captureSpans);
    }
};

class Application {
public:
    // `contended`: the rings whose span after the next it rewrites once a period; `cpu`: the
    // CPU it keeps to (negative: any).
    Application(Rings& contended, Load load, int cpu)
        : contended_(contended), load_(load), thread_([this, cpu] {
              keepOn(cpu);
              run();
          }) {}
    ~Application() {
        done_ = true;
        thread_.join();
    }

private:
    void run() {
        using namespace tg;
        const std::vector<unsigned char> chunk(load_.copyHalfSpans * kSpan / 2, 7);
        const int32_t captureBytes = int32_t(load_.captureSpans * kSpan);
        const size_t span = runTimeSpan();
        std::vector<unsigned char> buffers[kChannels][3];
        int next[kChannels], seen[kChannels];
        for (int k = 0; k < kChannels; ++k) {
            for (auto& b : buffers[k]) b.resize(captureBytes);
            setPlayBuffer(chunk.data(), int32_t(chunk.size()), k);
            setCaptureBuffer(buffers[k][0].data(), captureBytes, k);
            queueCaptureBuffer(buffers[k][1].data(), captureBytes, k);
            next[k] = 2;
            seen[k] = 0;
        }
        setRunning(playbackRunning);
        setRunning(captureRunning);
        unsigned char value = 0;
        size_t written = contended_.spans;  // the span last rewritten: none yet
        while (!done_) {
            const size_t ahead = (contended_.next.load(std::memory_order_relaxed) + 1) %
                                 contended_.spans;
            const bool rewrite = ahead != written;
            written = ahead;
            value = static_cast<unsigned char>(value + rewrite);
            for (int k = 0; k < kChannels; ++k) {
                setPlayBuffer(chunk.data(), int32_t(chunk.size()), k);
                if (rewrite) {
                    std::memset(contended_.sources[k].data() + ahead * span, value, span);
                    std::memset(contended_.sinks[k].data() + ahead * span, 0, span);
                }
                const int32_t done = captureProgress(k, nullptr);
                if (done == seen[k]) continue;
                seen[k] = done;
                queueCaptureBuffer(buffers[k][next[k]].data(), captureBytes, k);
                next[k] = (next[k] + 1) % 3;
            }
            setRunning(playbackRunning);
            setRunning(captureRunning);
        }
    }

    Rings& contended_;
    const Load load_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Copy and clear of a period's bytes on the given halves, from and into the given rings.
class Floor {
public:
    Floor(DriverHalves& halves, Rings& rings) : halves_(halves), rings_(rings) {}
    double timed(int half) {
        const size_t span = runTimeSpan();
        const size_t next = rings_.next.load(std::memory_order_relaxed);
        const size_t at = next * span;
        const auto begin = Clock::now();
        for (int k = 0; k < kChannels; ++k)
            std::memcpy(halves_.output(k, half), rings_.sources[k].data() + at, span);
        for (int k = 0; k < kChannels; ++k) {
            std::memcpy(rings_.sinks[k].data() + at, halves_.input(k, half), span);
            std::memset(halves_.input(k, half), 0, span);
        }
        benchmark::ClobberMemory();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
        rings_.next.store((next + 1) % rings_.spans, std::memory_order_relaxed);
        return ns;
    }

private:
    DriverHalves& halves_;
    Rings& rings_;
};

int activePorts(bool playback) {
    int active = 0;
    for (int k = 0; k < kChannels; ++k)
        active += playback ? !tg::playbackPorts[k].idle.load() : !tg::capturePorts[k].idle.load();
    return active;
}

void switchUnderLoad(benchmark::State& state, Load load) {
    static DriverHalves halves;
    claimStream(halves);
    Rings fresh, contended;
    Floor floor(halves, fresh), contendedFloor(halves, contended);
    std::vector<double> switches, floors, contendedFloors;
    double playing = 0, capturing = 0;
    int driverCpu = -1, applicationCpu = -1;
    const bool apart = twoCpus(driverCpu, applicationCpu);
    const cpu_set_t driverWas = keepOn(driverCpu);
    tg::startReclaimer();  // as Prepare does; its thread keeps to the driver side's CPU
    auto paced = [](Clock::time_point& next) {
        next += kPace;
        std::this_thread::sleep_until(next);
    };
    for (auto _ : state) {
        Application application(contended, load, applicationCpu);
        std::this_thread::sleep_for(10 * kPace);  // every port under way
        auto next = Clock::now();
        for (int n = 0; n < kSwitches; ++n) {
            paced(next);
            playing += activePorts(true);
            capturing += activePorts(false);
            const auto begin = Clock::now();
            tg::bufferSwitchTimeInfo(nullptr, n & 1, 0);
            switches.push_back(std::chrono::duration<double, std::nano>(Clock::now() - begin).count());
            paced(next);
            floors.push_back(floor.timed(n & 1));
            paced(next);
            contendedFloors.push_back(contendedFloor.timed(n & 1));
        }
        state.SetIterationTime(periodStats(switches).median * 1e-9);
    }
    restore(driverWas);
    emptyEveryPort();
    tg::stopReclaimer();
    tg::freeRetiredCopies();
    const PeriodStats s = periodStats(switches), f = periodStats(floors);
    const PeriodStats c = periodStats(contendedFloors);
    state.counters["switch_p50_ns"] = s.median;
    state.counters["switch_p999_ns"] = s.p999;
    state.counters["switch_max_ns"] = s.max;
    state.counters["floor_p50_ns"] = f.median;
    state.counters["floor_p999_ns"] = f.p999;
    state.counters["floor_max_ns"] = f.max;
    state.counters["contended_p50_ns"] = c.median;
    state.counters["contended_p999_ns"] = c.p999;
    state.counters["contended_max_ns"] = c.max;
    state.counters["playing"] = playing / double(switches.size());
    state.counters["capturing"] = capturing / double(switches.size());
    state.counters["apart"] = apart;
    state.counters["takeovers"] = load.takeOversPerPeriod();
}

void SwitchUnderLoad64x64(benchmark::State& state) { switchUnderLoad(state, {3, 4}); }
void SwitchUnderLoadLongCopies64x64(benchmark::State& state) { switchUnderLoad(state, {16, 16}); }

// One paced run of 15 s each: not repeated.
BENCHMARK(SwitchUnderLoad64x64)->UseManualTime()->Iterations(1)->Repetitions(1);
BENCHMARK(SwitchUnderLoadLongCopies64x64)->UseManualTime()->Iterations(1)->Repetitions(1);

}  // namespace
