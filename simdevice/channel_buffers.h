// The double buffer of one entry of the host's buffer list: two halves of one span each, every
// half between guards of at least kGuard bytes that the host must never touch (each half starts
// on a cache line, kAlign bytes, in both builds, as a driver's buffers do; the guard after it
// also covers the padding to the next multiple of kAlign).
//
// Memory checks. A half whose guards no longer hold their pattern was written past by the host.
// When the device disposes of a buffer (disposeBuffers, or a createBuffers that replaces it) it
// keeps the memory, fills both halves with kDisposedByte and from then on counts a half whose
// bytes changed as written after disposal. In builds with AddressSanitizer the guards, and the
// halves of a disposed buffer, are also poisoned, so any read or write of them is reported where
// it happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tg::simdevice {

class ChannelBuffer {
public:
    static constexpr size_t kGuard = 64;
    static constexpr size_t kAlign = 64;
    static constexpr uint8_t kDisposedByte = 0xDD;

    const bool isInput;
    const int32_t channel;
    const int32_t sampleBytes;
    const int32_t frames;

    ChannelBuffer(bool input, int32_t number, int32_t width, int32_t bufferFrames);
    ~ChannelBuffer();
    ChannelBuffer(ChannelBuffer&& other) noexcept;
    ChannelBuffer(const ChannelBuffer&) = delete;
    ChannelBuffer& operator=(const ChannelBuffer&) = delete;
    ChannelBuffer& operator=(ChannelBuffer&&) = delete;

    size_t span() const { return size_t(frames) * size_t(sampleBytes); }
    uint8_t* half(int index) { return base() + offset(index); }
    const uint8_t* half(int index) const { return base() + offset(index); }

    void dispose();
    bool disposed() const { return disposed_; }
    // Halves found damaged for the first time by this check: guards changed, or (once
    // disposed) bytes written. Each half counts once for each kind.
    int newGuardDamage();
    int newDisposedWrites();

private:
    // The heap aligns less in the 32-bit build: the first kAlign bytes of the memory are slack.
    uint8_t* base() const {
        const uintptr_t at = reinterpret_cast<uintptr_t>(memory_.data());
        return const_cast<uint8_t*>(memory_.data()) + ((kAlign - at % kAlign) % kAlign);
    }
    size_t padded() const { return (span() + kAlign - 1) & ~(kAlign - 1); }
    size_t trailer() const { return padded() - span() + kGuard; }  // the guard after a half
    size_t offset(int index) const { return kGuard + (index ? padded() + 2 * kGuard : 0); }
    bool guardsIntact(int index) const;
    bool disposedIntact(int index) const;

    std::vector<uint8_t> memory_;  // slack, guard, half 0, trailer, guard, half 1, trailer
    bool disposed_ = false;
    bool guardReported_[2] = {false, false};
    bool writeReported_[2] = {false, false};
};

}  // namespace tg::simdevice
