#include "simdevice/buffer_store.h"

namespace tg::simdevice {

BufferStore::~BufferStore() {
    check();
}

ChannelBuffer& BufferStore::add(bool isInput, int32_t channel, int32_t sampleBytes,
                                int32_t frames) {
    std::lock_guard<std::mutex> g(lock_);
    live_.emplace_back(isInput, channel, sampleBytes, frames);
    return live_.back();
}

void BufferStore::disposeAll() {
    std::lock_guard<std::mutex> g(lock_);
    for (ChannelBuffer& b : live_) {
        b.dispose();
        keptBytes_ += 2 * b.span();
        kept_.push_back(std::move(b));
    }
    live_.clear();
    trimLocked();
}

void BufferStore::check() {
    std::lock_guard<std::mutex> g(lock_);
    checkLocked();
}

void BufferStore::checkLocked() {
    int guards = 0, writes = 0;
    for (ChannelBuffer& b : live_) guards += b.newGuardDamage();
    for (ChannelBuffer& b : kept_) {
        guards += b.newGuardDamage();
        writes += b.newDisposedWrites();
    }
    if (guards || writes) log_->addDamage(guards, writes);
}

void BufferStore::trimLocked() {
    if (keptBytes_ <= keptLimit_) return;
    checkLocked();
    while (keptBytes_ > keptLimit_ && !kept_.empty()) {
        keptBytes_ -= 2 * kept_.front().span();
        kept_.pop_front();
    }
}

}  // namespace tg::simdevice
