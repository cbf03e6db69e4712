#include "simdevice/loopback.h"

#include <algorithm>
#include <cstring>

namespace tg::simdevice {

void Loopback::configure(const std::vector<ChannelBuffer>& buffers,
                         const std::vector<ASIOSampleType>& types, int32_t delay, int32_t frames,
                         const AnalogSettings& analog) {
    delay_ = delay == 0 ? 0 : std::max(delay, frames);
    lines_.clear();
    model_.configure(buffers, types, analog, delay_);
    if (delay_ == 0) return;
    for (size_t i = 0; i < buffers.size(); ++i) {
        if (!buffers[i].isInput || model_.models(i)) continue;
        long source = -1;
        for (size_t o = 0; o < buffers.size(); ++o)
            if (!buffers[o].isInput && buffers[o].channel == buffers[i].channel)
                source = static_cast<long>(o);
        lines_.push_back(Line{i, source, {}});
    }
    restart(buffers, 0);
}

void Loopback::restart(const std::vector<ChannelBuffer>& buffers, double rate) {
    model_.restart(rate);
    for (auto& line : lines_) {
        line.bytes.clear();
        if (line.source >= 0)
            line.bytes.resize(size_t(delay_) * size_t(buffers[line.source].sampleBytes));
    }
}

void Loopback::fillInputs(std::vector<ChannelBuffer>& buffers, int index, int64_t position) {
    if (delay_ == 0) {
        for (auto& b : buffers) {
            if (!b.isInput) continue;
            uint8_t* half = b.half(index);
            const int64_t first = position * b.sampleBytes;
            for (size_t i = 0; i < b.span(); ++i)
                half[i] = patternByte(b.channel, first + int64_t(i));
        }
        return;
    }
    for (auto& line : lines_) fillDelayed(line, buffers, index);
    model_.fillInputs(buffers, index);
}

void Loopback::fillDelayed(Line& line, std::vector<ChannelBuffer>& buffers, int index) {
    ChannelBuffer& in = buffers[line.input];
    uint8_t* half = in.half(index);
    std::memset(half, 0, in.span());
    if (line.source < 0) return;
    const size_t outWidth = size_t(buffers[line.source].sampleBytes);
    const size_t copied = std::min(outWidth, size_t(in.sampleBytes));
    for (int32_t f = 0; f < in.frames; ++f) {
        std::copy_n(line.bytes.begin(), copied, half + size_t(f) * in.sampleBytes);
        line.bytes.erase(line.bytes.begin(), line.bytes.begin() + outWidth);
    }
}

void Loopback::takeOutputs(const std::vector<ChannelBuffer>& buffers, int index) {
    for (auto& line : lines_) {
        if (line.source < 0) continue;
        const ChannelBuffer& out = buffers[line.source];
        line.bytes.insert(line.bytes.end(), out.half(index), out.half(index) + out.span());
    }
    model_.takeOutputs(buffers, index);
}

}  // namespace tg::simdevice
