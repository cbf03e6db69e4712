// IEEE 1241 sine fits on blocks that are not coherent (a fraction of a cycle left over), where
// a DFT bin would be wrong and the fit must not be.
#include "analysis/sine_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace analysis;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000;

std::vector<double> sine(size_t n, double amplitude, double f, double phase, double offset) {
    std::vector<double> y(n);
    for (size_t i = 0; i < n; ++i) y[i] = amplitude * std::cos(2 * kPi * f / kRate * double(i) + phase) + offset;
    return y;
}

TEST(SineFit, ThreeParameterFitRecoversAmplitudePhaseAndOffsetExactly) {
    struct Case { size_t n; double amplitude, f, phase, offset; };
    const Case cases[] = {
        {1000, 0.5, 997.3, 0.4, 0.01}, {4801, 1e-5, 60.0, -2.0, -0.2}, {333, 0.99, 15000.7, 3.0, 0}};
    for (const Case& c : cases) {
        const std::vector<double> y = sine(c.n, c.amplitude, c.f, c.phase, c.offset);
        const SineFit fit = fitSine3(y.data(), c.n, c.f, kRate);
        EXPECT_NEAR(fit.amplitude / c.amplitude, 1, 1e-10) << c.f;
        EXPECT_NEAR(std::remainder(fit.phase - c.phase, 2 * kPi), 0, 1e-9) << c.f;
        EXPECT_NEAR(fit.offset, c.offset, 1e-10 * (c.amplitude + 1)) << c.f;
        EXPECT_LT(fit.residualRms, 1e-10 * c.amplitude) << c.f;
    }
}

TEST(SineFit, FourParameterFitFindsTheFrequencyFromAGuessOffByAQuarterBin) {
    const size_t n = 4800;  // bins of 10 Hz
    const double truth = 1002.5;
    const std::vector<double> y = sine(n, 0.3, truth, 1.0, 0.002);
    for (double guess : {1000.0, 1005.0, 1002.5}) {
        const SineFit fit = fitSine4(y.data(), n, guess, kRate);
        EXPECT_NEAR(fit.frequency, truth, 1e-7) << guess;
        EXPECT_NEAR(fit.amplitude, 0.3, 1e-10) << guess;
        EXPECT_NEAR(fit.offset, 0.002, 1e-10) << guess;
        EXPECT_LT(fit.residualRms, 1e-9) << guess;
    }
}

TEST(SineFit, NoiseLeavesTheResidualAndBarelyMovesTheAmplitude) {
    const size_t n = 48000;
    std::vector<double> y = sine(n, 0.5, 1000, 0, 0);
    uint64_t state = 12345;
    for (double& v : y) {  // uniform noise, RMS 1e-3
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double u = double(state >> 11) * 0x1p-53 - 0.5;
        v += u * 1e-3 * std::sqrt(12.0);
    }
    const SineFit fit = fitSine4(y.data(), n, 1000, kRate);
    EXPECT_NEAR(fit.amplitude, 0.5, 3e-5);
    EXPECT_NEAR(fit.residualRms, 1e-3, 2e-5);
    EXPECT_NEAR(fit.frequency, 1000, 1e-3);
}

TEST(SineFit, FittedValueRebuildsTheSine) {
    const std::vector<double> y = sine(500, 0.7, 440.25, -1.2, 0.05);
    const SineFit fit = fitSine4(y.data(), y.size(), 440, kRate);
    for (size_t i = 0; i < y.size(); i += 37) EXPECT_NEAR(fittedValue(fit, kRate, i), y[i], 1e-9);
}

}  // namespace
