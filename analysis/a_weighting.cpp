#include "analysis/a_weighting.h"

#include <cmath>

namespace analysis {
namespace {

// The pole frequencies of IEC 61672-1 (its equations E.1 to E.6).
constexpr double kF1 = 20.598997;
constexpr double kF2 = 107.65265;
constexpr double kF3 = 737.86223;
constexpr double kF4 = 12194.217;

double unnormalised(double f) {
    const double f2 = f * f;
    return kF4 * kF4 * f2 * f2 /
           ((f2 + kF1 * kF1) * std::sqrt((f2 + kF2 * kF2) * (f2 + kF3 * kF3)) * (f2 + kF4 * kF4));
}

}  // namespace

double aWeightingGain(double f) {
    static const double atOneKilohertz = unnormalised(1000);
    return unnormalised(std::fabs(f)) / atOneKilohertz;
}

double aWeightingDb(double f) {
    const double g = aWeightingGain(f);
    return g > 0 ? 20 * std::log10(g) : -HUGE_VAL;
}

}  // namespace analysis
