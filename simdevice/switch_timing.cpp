#include "simdevice/switch_timing.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tg::simdevice {

void CopyFloor::configure(const std::vector<ChannelBuffer>& buffers) {
    size_t perPeriod = 0;
    for (const ChannelBuffer& b : buffers) perPeriod += b.span();
    const size_t wanted = perPeriod ? kRingBytes / perPeriod + 1 : 1;
    periods_ = int(std::min<size_t>(wanted, kMaxRingPeriods));
    rings_.clear();
    for (const ChannelBuffer& b : buffers)
        rings_.push_back(
            {b.isInput, b.span(), std::vector<uint8_t>(size_t(periods_) * b.span(), 0x3C)});
    next_.store(0);
}

int64_t CopyFloor::run(std::vector<ChannelBuffer>& buffers, int index) {
    const size_t at = size_t(next_.load(std::memory_order_relaxed));
    const auto begin = std::chrono::steady_clock::now();
    for (size_t i = 0; i < buffers.size() && i < rings_.size(); ++i) {
        ChannelBuffer& b = buffers[i];
        uint8_t* ring = rings_[i].bytes.data() + at * b.span();
        if (b.isInput) {
            std::memcpy(ring, b.half(index), b.span());
            std::memset(b.half(index), 0, b.span());
        } else {
            std::memcpy(b.half(index), ring, b.span());
        }
    }
    const auto end = std::chrono::steady_clock::now();
    if (periods_) next_.store(int((at + 1) % size_t(periods_)), std::memory_order_relaxed);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count();
}

int CopyFloor::ahead() const {
    return periods_ ? (next_.load(std::memory_order_relaxed) + 1) % periods_ : -1;
}

int64_t CopyFloor::rewrite(int at, uint8_t value) {
    int64_t written = 0;
    for (Ring& r : rings_) {
        std::memset(r.bytes.data() + size_t(at) * r.span, r.isInput ? 0 : value, r.span);
        written += int64_t(r.span);
    }
    return written;
}

void ContendedFloor::configure(const std::vector<ChannelBuffer>& buffers) {
    std::lock_guard<std::mutex> g(lock_);
    floor_.configure(buffers);
    written_ = -1;
}

int64_t ContendedFloor::contend() {
    std::lock_guard<std::mutex> g(lock_);
    const int at = floor_.ahead();
    if (at < 0 || at == written_) return 0;
    written_ = at;
    return floor_.rewrite(at, ++value_);
}

}  // namespace tg::simdevice
