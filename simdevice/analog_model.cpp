#include "simdevice/analog_model.h"

#include <algorithm>
#include <cmath>

#include "simdevice/sample_codec.h"

namespace tg::simdevice {
namespace {

double amplitude(double db) {  // -infinity: 0
    return std::pow(10.0, db / 20);
}

// Input m's noise seed: NoiseSeed and m through the SplitMix64 finaliser, so that no two
// inputs' sequences are shifted copies of each other.
uint64_t inputSeed(uint64_t seed, int32_t channel) {
    uint64_t z = seed ^ (uint64_t(uint32_t(channel)) * 0xD6E8FEB86659FD93ull);
    z = (z ^ (z >> 32)) * 0xD6E8FEB86659FD93ull;
    z = (z ^ (z >> 32)) * 0xD6E8FEB86659FD93ull;
    return z ^ (z >> 32);
}

}  // namespace

void AnalogModel::configure(const std::vector<ChannelBuffer>& buffers,
                            const std::vector<ASIOSampleType>& types,
                            const AnalogSettings& settings, int32_t delay) {
    sources_.clear();
    inputs_.clear();
    seed_ = settings.noiseSeed;
    if (delay <= 0) return;  // the test pattern
    for (size_t e = 0; e < buffers.size() && e < types.size(); ++e) {
        if (buffers[e].isInput || !hasValueLayout(types[e])) continue;
        Source s{e, types[e], buffers[e].channel, settings.pair(buffers[e].channel), 0, 0, 0, 0,
                 {}, {}};
        s.a2 = 2 * amplitude(s.pair.harmonic2Db);
        s.a3 = 4 * amplitude(s.pair.harmonic3Db);
        s.gain = amplitude(s.pair.gainDb);
        s.leak = amplitude(s.pair.crosstalkDb);
        sources_.push_back(s);
    }
    for (size_t e = 0; e < buffers.size() && e < types.size(); ++e) {
        if (!buffers[e].isInput || !hasValueLayout(types[e])) continue;
        const int32_t m = buffers[e].channel;
        const AnalogPair pair = settings.pair(m);
        Input in;
        in.entry = e;
        in.type = types[e];
        in.channel = m;
        for (size_t i = 0; i < sources_.size(); ++i) {
            const int32_t k = sources_[i].channel;
            if (k == m) in.own = long(i);
            if ((k == m - 1 || k == m + 1) && sources_[i].leak > 0) in.leaks.push_back(i);
        }
        if (!pair.changesItsInput() && in.leaks.empty()) continue;
        in.dc = pair.dcOffset;
        in.sigma = amplitude(pair.noiseDbfs) / std::sqrt(2.0);
        in.line.assign(size_t(delay) + size_t(std::max(pair.extraDelay, 0)), 0.0);
        inputs_.push_back(std::move(in));
    }
    restart(0);
}

bool AnalogModel::models(size_t entry) const {
    for (const Input& in : inputs_)
        if (in.entry == entry) return true;
    return false;
}

void AnalogModel::restart(double rate) {
    for (Source& s : sources_) {
        s.highPass.design(true, s.pair.highPass, rate);
        s.lowPass.design(false, s.pair.lowPass, rate);
        s.value = 0;
    }
    for (Input& in : inputs_) {
        std::fill(in.line.begin(), in.line.end(), 0.0);
        in.head = 0;
        in.count = in.line.size();
        in.noise.seed(inputSeed(seed_, in.channel));
    }
}

void AnalogModel::fillInputs(std::vector<ChannelBuffer>& buffers, int index) {
    for (Input& in : inputs_) {
        ChannelBuffer& b = buffers[in.entry];
        uint8_t* half = b.half(index);
        for (int32_t f = 0; f < b.frames; ++f) {
            double v = 0;
            if (in.count > 0) {
                v = in.line[in.head];
                in.head = (in.head + 1) % in.line.size();
                --in.count;
            }
            v += in.dc;
            if (in.sigma > 0) v += in.sigma * in.noise.next();
            encodeSample(in.type, v, half + size_t(f) * size_t(b.sampleBytes));
        }
    }
}

void AnalogModel::takeOutputs(const std::vector<ChannelBuffer>& buffers, int index) {
    if (inputs_.empty()) return;
    const int32_t frames = buffers[inputs_.front().entry].frames;
    for (int32_t f = 0; f < frames; ++f) {
        for (Source& s : sources_) {
            const ChannelBuffer& b = buffers[s.entry];
            const uint8_t* sample = b.half(index) + size_t(f) * size_t(b.sampleBytes);
            const double x = decodeSample(s.type, sample);
            const double u = x + s.a2 * x * x + s.a3 * x * x * x;
            s.value = s.lowPass.process(s.highPass.process(s.gain * u));
        }
        for (Input& in : inputs_) {
            double v = in.own >= 0 ? sources_[size_t(in.own)].value : 0;
            for (size_t j : in.leaks) v += sources_[j].leak * sources_[j].value;
            if (in.count < in.line.size()) {
                in.line[(in.head + in.count) % in.line.size()] = v;
                ++in.count;
            }
        }
    }
}

}  // namespace tg::simdevice
