// The analog model's filters (analog_model.h): Butterworth high- and low-pass sections of order
// 1 or 2, taken into the sampled domain by the bilinear transform with the corner prewarped, so
// that the response at frequency f and rate fs is exactly the analog one at
// W = tan(pi f / fs) / tan(pi fc / fs):
//   low-pass  |H|^2 = 1 / (1 + W^(2n)),   high-pass  |H|^2 = 1 / (1 + W^(-2n)),
// -3.01 dB at the corner fc. The analog prototypes: order 1 1 / (s + 1), order 2
// 1 / (s^2 + sqrt(2) s + 1) (s normalised to the corner; s for 1/s in the high-pass).
#pragma once

#include <cstdint>

namespace tg::simdevice {

struct FilterCorner {
    double hz = 0;      // 0: no filter
    int32_t order = 1;  // 1 or 2
};

class Butterworth {
public:
    // A filter that passes everything unchanged, until designed.
    Butterworth() = default;
    // A corner at or above half the rate (or at 0 Hz) leaves the filter out.
    void design(bool highPass, FilterCorner corner, double rate);
    void reset() { z1_ = z2_ = 0; }
    double process(double x) {  // transposed direct form II
        const double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double z1_ = 0, z2_ = 0;
};

}  // namespace tg::simdevice
