#include "shared_stream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "stream/buffer_switch.h"

namespace bench {
namespace {

constexpr size_t kLengthA = SharedStream::kTakeOver * kSpan + kSpan / 2;
constexpr size_t kLengthB = SharedStream::kCycle * kSpan - kLengthA - kSpan / 2;

double since(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin)
        .count();
}

}  // namespace

SharedStream& SharedStream::claimed() {
    static SharedStream stream;
    if (claimStream(stream.halves_)) stream.handOver();
    return stream;
}

SharedStream::SharedStream()
    : captures_(kChannels, std::vector<unsigned char>(kCycle * kSpan)) {}

void SharedStream::handOver() {
    using namespace tg;
    for (int k = 0; k < kChannels; ++k) {
        setPlayBuffer(source_.data(), int32_t(kLengthA), k);
        setPlayBuffer(source_.data() + kLengthA, int32_t(kLengthB), k);
        setCaptureBuffer(captures_[k].data(), int32_t(captures_[k].size()), k);
        a_[k] = playbackPorts[k].readPos.load();
        b_[k] = playbackPorts[k].pending.load()->bytes;
    }
    setRunning(playbackRunning);
    setRunning(captureRunning);
    period_ = 0;
}

double SharedStream::timedSwitch() {
    if (period_ == kCycle) handOver();
    const auto begin = std::chrono::steady_clock::now();
    tg::bufferSwitchTimeInfo(nullptr, period_ & 1, 0);
    const double ns = since(begin);
    ++period_;
    return ns;
}

double SharedStream::timedFloorInPlace() {
    if (period_ == kCycle) handOver();
    floorPeriod_ = period_;
    const double ns = timedFloor();
    timedSwitch();
    return ns;
}

double SharedStream::timedFloor() {
    // The span as the switch has it: known only at run time.
    const size_t span = size_t(tg::hostState.bufferSizePreferred) * tg::hostState.outputSampleBytes;
    const int half = floorPeriod_ & 1;
    const size_t at = size_t(floorPeriod_) * span;
    const auto begin = std::chrono::steady_clock::now();
    for (int k = 0; k < kChannels; ++k) {
        unsigned char* out = halves_.output(k, half);
        if (at + span <= kLengthA) {
            std::memcpy(out, a_[k] + at, span);
        } else if (at >= kLengthA) {
            const size_t from = at - kLengthA, n = from + span <= kLengthB ? span : kLengthB - from;
            std::memcpy(out, b_[k] + from, n);
            std::memset(out + n, 0, span - n);
        } else {
            const size_t rest = kLengthA - at;
            std::memcpy(out, a_[k] + at, rest);
            std::memcpy(out + rest, b_[k], span - rest);
        }
    }
    for (int k = 0; k < kChannels; ++k) {
        unsigned char* in = halves_.input(k, half);
        std::memcpy(captures_[k].data() + at, in, span);
        std::memset(in, 0, span);
    }
    benchmark::ClobberMemory();
    const double ns = since(begin);
    floorPeriod_ = (floorPeriod_ + 1) % kCycle;
    return ns;
}

}  // namespace bench
