#include "simdevice/switch_timing.h"

#include <chrono>
#include <cstring>

namespace tg::simdevice {

void CopyFloor::configure(const std::vector<ChannelBuffer>& buffers) {
    rings_.clear();
    for (const ChannelBuffer& b : buffers)
        rings_.push_back(
            {b.isInput, b.span(), std::vector<uint8_t>(kRingPeriods * b.span(), 0x3C)});
    period_ = 0;
}

int64_t CopyFloor::run(std::vector<ChannelBuffer>& buffers, int index) {
    const auto begin = std::chrono::steady_clock::now();
    for (size_t i = 0; i < buffers.size() && i < rings_.size(); ++i) {
        ChannelBuffer& b = buffers[i];
        uint8_t* ring = rings_[i].bytes.data() + size_t(period_) * b.span();
        if (b.isInput) {
            std::memcpy(ring, b.half(index), b.span());
            std::memset(b.half(index), 0, b.span());
        } else {
            std::memcpy(b.half(index), ring, b.span());
        }
    }
    const auto end = std::chrono::steady_clock::now();
    period_ = (period_ + 1) % kRingPeriods;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count();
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
    at_ = 0;
}

int64_t ContendedFloor::contend() {
    std::lock_guard<std::mutex> g(lock_);
    const int64_t written = floor_.rewrite(at_, ++round_);
    at_ = (at_ + 1) % CopyFloor::kRingPeriods;
    return written;
}

}  // namespace tg::simdevice
