// The double buffer of one entry of the host's buffer list: two halves of one span each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tg::simdevice {

struct ChannelBuffer {
    bool isInput;
    int32_t channel;
    int32_t sampleBytes;
    int32_t frames;
    std::vector<uint8_t> memory;  // both halves, zeroed at creation

    ChannelBuffer(bool input, int32_t number, int32_t width, int32_t bufferFrames)
        : isInput(input),
          channel(number),
          sampleBytes(width),
          frames(bufferFrames),
          memory(2 * span()) {}
    size_t span() const { return size_t(frames) * size_t(sampleBytes); }
    uint8_t* half(int index) { return memory.data() + (index ? span() : 0); }
    const uint8_t* half(int index) const { return memory.data() + (index ? span() : 0); }
};

}  // namespace tg::simdevice
