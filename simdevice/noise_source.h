// White Gaussian noise of unit variance from a seeded generator: the same seed gives the same
// sequence on every platform that rounds its libm's log, sqrt and cos the same way. SplitMix64
// draws the uniform numbers, the Box-Muller transform makes two normal ones of each two.
#pragma once

#include <cmath>
#include <cstdint>

namespace tg::simdevice {

class NoiseSource {
public:

    void seed(uint64_t seed) {
        state_ = seed;
        haveSpare_ = false;
    }
    double next() {
        if (haveSpare_) {
            haveSpare_ = false;
            return spare_;
        }
        const double u1 = (double(draw() >> 11) + 1) * 0x1p-53;  // (0, 1]
        const double u2 = double(draw() >> 11) * 0x1p-53;        // [0, 1)
        const double r = std::sqrt(-2 * std::log(u1));
        spare_ = r * std::sin(2 * kPi * u2);
        haveSpare_ = true;
        return r * std::cos(2 * kPi * u2);
    }

private:
    static constexpr double kPi = 3.14159265358979323846;
    uint64_t draw() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    uint64_t state_ = 0;
    double spare_ = 0;
    bool haveSpare_ = false;
};

}  // namespace tg::simdevice
