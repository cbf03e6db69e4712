#include "simdevice/butterworth.h"

#include <cmath>

namespace tg::simdevice {
namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

void Butterworth::design(bool highPass, FilterCorner corner, double rate) {
    *this = Butterworth();
    if (corner.hz <= 0 || rate <= 0 || corner.hz >= rate / 2) return;
    // s = (1 - 1/z) / (1 + 1/z) / k with k = tan(pi fc / fs), the prewarped corner; for the
    // high-pass, s / k for k / s.
    const double k = std::tan(kPi * corner.hz / rate);
    if (corner.order == 1) {
        const double norm = 1 / (1 + k);
        b0_ = highPass ? norm : k * norm;
        b1_ = highPass ? -norm : k * norm;
        a1_ = (k - 1) * norm;
        return;
    }
    const double k2 = k * k;
    const double norm = 1 / (1 + std::sqrt(2.0) * k + k2);
    b0_ = highPass ? norm : k2 * norm;
    b1_ = highPass ? -2 * norm : 2 * k2 * norm;
    b2_ = b0_;
    a1_ = 2 * (k2 - 1) * norm;
    a2_ = (1 - std::sqrt(2.0) * k + k2) * norm;
}

}  // namespace tg::simdevice
