#include "simdevice/channel_buffers.h"

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define TG_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TG_ASAN 1
#endif
#endif
#ifdef TG_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace tg::simdevice {
namespace {

uint8_t guardByte(size_t i) {
    return static_cast<uint8_t>(0xA5 ^ (i * 29));
}

void fillGuard(uint8_t* guard, size_t size) {
    for (size_t i = 0; i < size; ++i) guard[i] = guardByte(i);
}

bool guardIntact(const uint8_t* guard, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (guard[i] != guardByte(i)) return false;
    return true;
}

// The device's own looks at poisoned bytes.
void poison(const uint8_t* bytes, size_t size) {
#ifdef TG_ASAN
    ASAN_POISON_MEMORY_REGION(bytes, size);
#else
    (void)bytes, (void)size;
#endif
}

void unpoison(const uint8_t* bytes, size_t size) {
#ifdef TG_ASAN
    ASAN_UNPOISON_MEMORY_REGION(bytes, size);
#else
    (void)bytes, (void)size;
#endif
}

}  // namespace

ChannelBuffer::ChannelBuffer(bool input, int32_t number, int32_t width, int32_t bufferFrames)
    : isInput(input),
      channel(number),
      sampleBytes(width),
      frames(bufferFrames),
      memory_(kAlign + 2 * (padded() + 2 * kGuard)) {
    for (int h = 0; h < 2; ++h) {
        fillGuard(half(h) - kGuard, kGuard);
        fillGuard(half(h) + span(), trailer());
        poison(half(h) - kGuard, kGuard);
        poison(half(h) + span(), trailer());
    }
}

ChannelBuffer::~ChannelBuffer() {
    if (!memory_.empty()) unpoison(memory_.data(), memory_.size());
}

ChannelBuffer::ChannelBuffer(ChannelBuffer&& other) noexcept
    : isInput(other.isInput),
      channel(other.channel),
      sampleBytes(other.sampleBytes),
      frames(other.frames),
      memory_(std::move(other.memory_)),
      disposed_(other.disposed_),
      guardReported_{other.guardReported_[0], other.guardReported_[1]},
      writeReported_{other.writeReported_[0], other.writeReported_[1]} {}

void ChannelBuffer::dispose() {
    if (disposed_) return;
    disposed_ = true;
    for (int h = 0; h < 2; ++h) {
        std::memset(half(h), kDisposedByte, span());
        poison(half(h), span());
    }
}

bool ChannelBuffer::guardsIntact(int index) const {
    const uint8_t* before = half(index) - kGuard;
    const uint8_t* after = half(index) + span();
    unpoison(before, kGuard);
    unpoison(after, trailer());
    const bool intact = guardIntact(before, kGuard) && guardIntact(after, trailer());
    poison(before, kGuard);
    poison(after, trailer());
    return intact;
}

bool ChannelBuffer::disposedIntact(int index) const {
    const uint8_t* bytes = half(index);
    unpoison(bytes, span());
    bool intact = true;
    for (size_t i = 0; i < span() && intact; ++i) intact = bytes[i] == kDisposedByte;
    poison(bytes, span());
    return intact;
}

int ChannelBuffer::newGuardDamage() {
    int found = 0;
    for (int h = 0; h < 2; ++h) {
        if (guardReported_[h] || guardsIntact(h)) continue;
        guardReported_[h] = true;
        ++found;
    }
    return found;
}

int ChannelBuffer::newDisposedWrites() {
    int found = 0;
    for (int h = 0; disposed_ && h < 2; ++h) {
        if (writeReported_[h] || disposedIntact(h)) continue;
        writeReported_[h] = true;
        ++found;
    }
    return found;
}

}  // namespace tg::simdevice
