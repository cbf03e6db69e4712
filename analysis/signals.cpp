#include "analysis/signals.h"

#include <algorithm>
#include <cmath>

namespace analysis {
namespace {

constexpr double kPi = 3.14159265358979323846;

uint64_t splitMix64(uint64_t seed, uint64_t i) {
    uint64_t z = seed + (i + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void writeNoise(double* out, size_t frames, double level, uint64_t seed) {
    for (size_t i = 0; i < frames; ++i) {
        const double u = double(splitMix64(seed, i) >> 11) * 0x1p-53;
        out[i] = level * (2 * u - 1);
    }
}

void addSine(double* out, size_t frames, double amplitude, double frequency, double rate) {
    const double omega = 2 * kPi * frequency / rate;
    for (size_t i = 0; i < frames; ++i) out[i] += amplitude * std::sin(omega * double(i));
}

void writeMultitone(double* out, size_t frames, const std::vector<double>& frequencies, double rate,
                    double peak) {
    std::fill(out, out + frames, 0.0);
    const double count = double(frequencies.size());
    for (size_t k = 0; k < frequencies.size(); ++k) {
        const double phase = -kPi * double(k) * double(k + 1) / count;
        const double omega = 2 * kPi * frequencies[k] / rate;
        for (size_t i = 0; i < frames; ++i) out[i] += std::cos(omega * double(i) + phase);
    }
    double largest = 0;
    for (size_t i = 0; i < frames; ++i) largest = std::max(largest, std::fabs(out[i]));
    if (largest > 0)
        for (size_t i = 0; i < frames; ++i) out[i] *= peak / largest;
}

void writeSmpte(double* out, size_t frames, double low, double high, double rate, double peak) {
    std::fill(out, out + frames, 0.0);
    addSine(out, frames, 0.8 * peak, low, rate);
    addSine(out, frames, 0.2 * peak, high, rate);
}

}  // namespace analysis
