// The FFT against the transform's definition, evaluated directly, for lengths that take each
// path (powers of two, Bluestein for primes and composites).
#include "analysis/fft.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace analysis;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<Complex> directDft(const std::vector<Complex>& x) {
    const size_t n = x.size();
    std::vector<Complex> out(n);
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
            out[k] += x[i] * std::polar(1.0, -2 * kPi * double((k * i) % n) / double(n));
    return out;
}

std::vector<Complex> testSignal(size_t n) {
    std::vector<Complex> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = {std::sin(0.37 * double(i * i % 101)) + 0.25, std::cos(1.3 * double(i)) * 0.5};
    return x;
}

TEST(Fft, MatchesTheDefinitionForEveryKindOfLength) {
    for (size_t n : {1u, 2u, 3u, 5u, 8u, 12u, 97u, 128u, 480u, 1000u, 1024u, 1031u}) {
        const std::vector<Complex> x = testSignal(n);
        const std::vector<Complex> want = directDft(x);
        const std::vector<Complex> got = fft(x);
        ASSERT_EQ(got.size(), n);
        double scale = 0;
        for (const Complex& v : want) scale = std::max(scale, std::abs(v));
        for (size_t k = 0; k < n; ++k) EXPECT_LT(std::abs(got[k] - want[k]), 1e-11 * scale) << "n=" << n << " k=" << k;
    }
}

TEST(Fft, InverseGivesTheSignalBack) {
    for (size_t n : {7u, 64u, 48000u}) {
        const std::vector<Complex> x = testSignal(n);
        const std::vector<Complex> back = inverseFft(fft(x));
        for (size_t i = 0; i < n; ++i) EXPECT_LT(std::abs(back[i] - x[i]), 1e-12) << "n=" << n << " i=" << i;
    }
}

TEST(Fft, RealFftIsTheFirstHalfOfTheFullOne) {
    for (size_t n : {9u, 16u, 4410u}) {
        std::vector<double> x(n);
        for (size_t i = 0; i < n; ++i) x[i] = std::sin(0.1 * double(i)) + 0.01 * double(i % 7);
        const std::vector<Complex> full = fft(std::vector<Complex>(x.begin(), x.end()));
        const std::vector<Complex> half = realFft(x.data(), n);
        ASSERT_EQ(half.size(), n / 2 + 1);
        for (size_t k = 0; k < half.size(); ++k) EXPECT_LT(std::abs(half[k] - full[k]), 1e-9);
    }
}

TEST(Fft, CoherentSineLandsInOneBinAtThePrecisionOfADouble) {
    // What THD at -110 dB and crosstalk at -110 dB rely on: a 1 kHz tone in a 1 s block at
    // 48 kHz (Bluestein) leaves every other bin some 270 dB down.
    const size_t n = 48000;
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = std::sin(2 * kPi * 1000 * double(i) / 48000);
    const std::vector<Complex> bins = realFft(x.data(), n);
    EXPECT_NEAR(std::abs(bins[1000]) * 2 / double(n), 1.0, 1e-12);
    double leak = 0;
    for (size_t k = 0; k < bins.size(); ++k)
        if (k != 1000) leak = std::max(leak, std::abs(bins[k]) * 2 / double(n));
    EXPECT_LT(leak, 3e-13);
}

}  // namespace
