// Every figure against captures whose truth is known in closed form (tests/analysis/test_device.h).
#include "analysis/measurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "analysis/a_weighting.h"
#include "analysis/limits.h"
#include "analysis/report_json.h"
#include "test_device.h"

using namespace analysis;

namespace {

constexpr double kRate = 48000;

double db(double ratio) { return 20 * std::log10(ratio); }

const Plan& plan2() {
    static const Plan plan = makePlan({kRate, -1, 2});
    return plan;
}

TEST(Measurement, AnIdealDeviceMeasuresIdeal) {
    const Measurement m = measure(plan2(), runTestDevice(plan2(), {{}, {}}));
    EXPECT_LT(m.stimulusThdDb, -250);
    for (const PairFigures& f : m.pairs) {
        ASSERT_TRUE(f.signal);
        EXPECT_EQ(f.latencyFrames, 50);
        EXPECT_NEAR(f.latencyMs, 50 / 48.0, 1e-12);
        EXPECT_NEAR(f.probeCorrelation, 1, 1e-12);
        EXPECT_NEAR(f.gainDb, 0, 1e-9);
        EXPECT_NEAR(f.toneLevelDbfs, -1, 1e-9);
        EXPECT_LE(f.thdDb, m.stimulusThdDb + 10);
        EXPECT_LT(f.thdnDb, -250);
        EXPECT_LT(f.noiseDbfs, -250);
        EXPECT_LT(*f.imdDb, -250);
        EXPECT_NEAR(f.responseMinDb, 0, 1e-9);
        EXPECT_NEAR(f.responseMaxDb, 0, 1e-9);
        EXPECT_FALSE(f.lowMinus05Hz || f.lowMinus3Hz || f.highMinus05Hz || f.highMinus3Hz);
        EXPECT_LT(f.worstCrosstalkDb, -250);
        EXPECT_EQ(f.dcOffset, 0);
        EXPECT_EQ(f.sweep.size(), plan2().sweepLevelsDbfs.size());
        EXPECT_FALSE(f.toneSpectrum.empty());
        EXPECT_FALSE(f.noiseSpectrum.empty());
    }
}

TEST(Measurement, LatencyGainPolarityAndDcOfEachPair) {
    struct Case { int64_t delay; double gainDb; double dc; bool inverted; };
    const Case cases[] = {{0, 0, 0, false}, {1, -6.02, 0.001, false}, {1777, 3.5, -0.02, true}, {257, -40, 1e-5, false}};
    std::vector<TestPair> pairs;
    for (const Case& c : cases) {
        TestPair t;
        t.delay = c.delay;
        t.gain = std::pow(10, c.gainDb / 20) * (c.inverted ? -1 : 1);
        t.dc = c.dc;
        pairs.push_back(t);
    }
    const Plan plan = makePlan({kRate, -6, pairs.size()});
    const Measurement m = measure(plan, runTestDevice(plan, pairs, {}, 4000));
    for (size_t p = 0; p < pairs.size(); ++p) {
        const PairFigures& f = m.pairs[p];
        ASSERT_TRUE(f.signal) << p;
        EXPECT_EQ(f.latencyFrames, cases[p].delay) << p;
        EXPECT_EQ(f.probeCorrelation < 0, cases[p].inverted) << p;
        EXPECT_NEAR(f.gainDb, cases[p].gainDb, 1e-6) << p;
        EXPECT_NEAR(f.dcOffset, cases[p].dc, 1e-12) << p;
        EXPECT_NEAR(f.responseMaxDb, 0, 1e-6) << p;  // DC does not disturb the other figures
    }
}

TEST(Measurement, HarmonicDistortionDownTo110Db) {
    // y = x + a2·x² + a3·x³ on a sine of amplitude A: 2nd harmonic a2·A²/2, 3rd a3·A³/4,
    // fundamental A + 3·a3·A³/4.
    const double a = std::pow(10, -1 / 20.0);
    struct Case { double a2, a3; };
    const Case cases[] = {{1e-2, 0}, {0, 4e-3}, {2e-4, 3e-4}, {5e-6, 0}, {0, 1.2e-5}};
    for (const Case& c : cases) {
        TestPair t;
        t.a2 = c.a2;
        t.a3 = c.a3;
        t.noiseRms = 1e-7;  // -137 dBFS
        const Measurement m = measure(plan2(), runTestDevice(plan2(), {t, {}}));
        const PairFigures& f = m.pairs[0];
        const double h2 = c.a2 * a * a / 2, h3 = c.a3 * a * a * a / 4, fundamental = a + 0.75 * c.a3 * a * a * a;
        const double truth = db(std::hypot(h2, h3) / fundamental);
        EXPECT_NEAR(f.thdDb, truth, 0.05) << c.a2 << " " << c.a3;
        EXPECT_NEAR(f.thdnDb, db(std::hypot(std::hypot(h2, h3), 1e-7 * std::sqrt(19980.0 / 24000)) / fundamental), 0.1);
        if (c.a2 > 0) {
            EXPECT_NEAR(f.harmonicsDb[0], db(h2 / fundamental), 0.05);
        }
        // Lower levels distort less: the sweep goes down with the level.
        EXPECT_LT(f.sweep.back().thdDb, f.sweep.front().thdDb);
        // The SMPTE pair through the same polynomial: 7 kHz ± 60 Hz from a2 (2·a2·A60·A7k),
        // 7 kHz ± 120 Hz from a3 (3/4·a3·A60²·A7k), each side; the two sides of an order
        // summed (the carrier's modulation), the orders in power, over the 7 kHz carrier.
        const double p60 = 0.8 * a, p7k = 0.2 * a;
        const double s1 = c.a2 * p60 * p7k, s2 = 0.75 * c.a3 * p60 * p60 * p7k;
        const double carrier = p7k * (1 + c.a3 * (0.75 * p7k * p7k + 1.5 * p60 * p60));
        EXPECT_NEAR(*f.imdDb, db(std::hypot(2 * s1, 2 * s2) / carrier), 0.1) << c.a2 << " " << c.a3;
    }
}

// The stimulus as a 16-bit output holds it (truncated, as tonegate-cli converts), straight
// back: the tones complete a number of cycles prime to their blocks, so the rounding error is
// noise of q²/12 (q = 2^-15) and stays out of the harmonics. With exactly 1000 Hz it repeated
// every 48 samples: THD -101.6 dB at -1 dBFS and -90.2 dB at -20 dBFS from the rounding alone.
TEST(Measurement, AnIdealSixteenBitLoopbackReadsItsRoundingAsNoise) {
    const double q = std::ldexp(1.0, -15), white = 10 * std::log10(2 * q * q / 12 * 19980 / 24000);
    for (const auto& [level, floor] : {std::pair{-1.0, -120.0}, std::pair{-20.0, -100.0}}) {
        const Plan plan = makePlan({48000, level, 1});
        Capture capture;
        capture.inputs.assign(1, std::vector<double>(plan.frames + 1000, 0.0));
        for (size_t i = 0; i < plan.frames; ++i)
            capture.inputs[0][50 + i] = std::clamp(std::floor(plan.outputs[0][i] / q), -32768.0, 32767.0) * q;
        const PairFigures f = measure(plan, capture).pairs[0];
        EXPECT_LT(f.thdDb, floor) << level;
        EXPECT_NEAR(f.noiseDbfs, white, 0.5) << level;
        EXPECT_NEAR(plan.toneFrequency, 1000, 2) << level;
    }
}

TEST(Measurement, NoiseAndDynamicRangeByTheMinus60DbfsMethod) {
    for (double rms : {1e-3, 3e-5, 1e-6}) {
        TestPair t;
        t.noiseRms = rms;
        const Measurement m = measure(plan2(), runTestDevice(plan2(), {t, {}}));
        const PairFigures& f = m.pairs[0];
        // White noise: the band 20 Hz to 20 kHz holds 19980/24000 of its power; as dBFS, the
        // RMS times √2.
        const double truth = 10 * std::log10(2 * rms * rms * 19980 / 24000);
        double weighted = 0;
        for (int k = 20; k <= 20000; ++k) weighted += aWeightingGain(k) * aWeightingGain(k);
        const double truthA = 10 * std::log10(2 * rms * rms * weighted / 24000);
        EXPECT_NEAR(f.noiseDbfs, truth, 0.1) << rms;
        EXPECT_NEAR(f.noiseADbfs, truthA, 0.1) << rms;
        EXPECT_DOUBLE_EQ(f.dynamicRangeDb, -f.noiseDbfs);
        EXPECT_DOUBLE_EQ(f.dynamicRangeADb, -f.noiseADbfs);
        EXPECT_EQ(f.latencyFrames, 50) << rms;
    }
}

TEST(Measurement, CrosstalkFromEveryPairIntoEveryOtherDownTo110Db) {
    std::vector<std::vector<double>> c(3, std::vector<double>(3, 0.0));
    c[0][1] = std::pow(10, -60 / 20.0);
    c[2][1] = std::pow(10, -110 / 20.0);
    c[1][0] = std::pow(10, -95 / 20.0);
    TestPair quiet;
    quiet.noiseRms = 1e-6;
    std::vector<TestPair> pairs(3, quiet);
    pairs[2].gain = 0.5;  // the ratio is to the driven pair's own input
    pairs[1].delay = 400;
    const Plan plan = makePlan({kRate, -1, 3});
    const Measurement m = measure(plan, runTestDevice(plan, pairs, c));
    EXPECT_NEAR(m.pairs[1].crosstalkDb[0], -60, 0.05);
    EXPECT_NEAR(m.pairs[1].crosstalkDb[2], -110, 1);
    EXPECT_NEAR(m.pairs[0].crosstalkDb[1], -95, 0.2);
    EXPECT_LT(m.pairs[2].crosstalkDb[0], -135);
    EXPECT_EQ(m.pairs[1].crosstalkDb[1], 0);
    EXPECT_NEAR(m.pairs[1].worstCrosstalkDb, -60, 0.05);
    EXPECT_EQ(m.pairs[1].latencyFrames, 400);
    EXPECT_NEAR(m.pairs[1].gainDb, 0, 0.01);  // 0.1 % of pair 0 on another frequency
}

TEST(Measurement, FrequencyResponseAndItsCornersAgainstTheFilterItself) {
    TestPair lowpass;
    lowpass.pole = 0.6;  // one pole: H(z) = (1 - p) / (1 - p·z⁻¹), -3 dB near 3.9 kHz
    const Measurement m = measure(plan2(), runTestDevice(plan2(), {lowpass, {}}));
    const PairFigures& f = m.pairs[0];
    auto h = [](double freq) {
        const std::complex<double> z = std::polar(1.0, -2 * M_PI * freq / kRate);
        return std::abs(0.4 / (1.0 - 0.6 * z));
    };
    ASSERT_EQ(f.response.size(), plan2().responseFrequencies.size());
    for (const ResponsePoint& r : f.response) EXPECT_NEAR(r.db, db(h(r.frequency) / h(1000)), 0.005) << r.frequency;
    // The -3 dB point: where |H| falls 3 dB under its 1 kHz value (bisection on the filter).
    double lo = 1000, hi = 20000;
    for (int i = 0; i < 60; ++i) {
        const double mid = std::sqrt(lo * hi);
        (db(h(mid) / h(1000)) > -3 ? lo : hi) = mid;
    }
    ASSERT_TRUE(f.highMinus3Hz);
    EXPECT_NEAR(*f.highMinus3Hz / lo, 1, 0.01);
    ASSERT_TRUE(f.highMinus05Hz);
    EXPECT_LT(*f.highMinus05Hz, *f.highMinus3Hz);
    EXPECT_FALSE(f.lowMinus05Hz);
    EXPECT_NEAR(f.gainDb, db(h(1000)), 0.001);
    EXPECT_NEAR(f.responseMaxDb, db(h(20) / h(1000)), 0.005);
}

TEST(Measurement, APairBehindALowPassAt800HzIsStillFound) {
    // Most of the probe's white noise is filtered away: its correlation drops, the pair is
    // measured all the same.
    TestPair dull;
    dull.pole = 0.9;
    const Measurement m = measure(plan2(), runTestDevice(plan2(), {dull, {}}));
    EXPECT_TRUE(m.pairs[0].signal);
    EXPECT_LT(m.pairs[0].probeCorrelation, 0.5);
    EXPECT_NEAR(double(m.pairs[0].latencyFrames), 50, 10);  // the filter delays the peak
}

TEST(Measurement, APairWithoutSignalHasNoFigures) {
    Capture silent = runTestDevice(plan2(), {{}, {}});
    std::fill(silent.inputs[1].begin(), silent.inputs[1].end(), 0.0);
    const Measurement m = measure(plan2(), silent);
    EXPECT_TRUE(m.pairs[0].signal);
    EXPECT_FALSE(m.pairs[1].signal);
    EXPECT_TRUE(std::isnan(m.pairs[0].crosstalkDb[1]));
    // With no other pair's signal back, pair 0's crosstalk was not measured: it cannot pass a
    // crosstalk limit, and the JSON holds null for it.
    EXPECT_TRUE(std::isnan(m.pairs[0].worstCrosstalkDb));
    Limits limits;
    std::string error;
    ASSERT_TRUE(parseLimits(R"({"all": {"crosstalkDb": {"max": -90}}})", limits, error));
    const LimitsResult r = checkLimits(m, {"0:0", "1:1"}, limits);
    EXPECT_FALSE(r.passed);
    for (const Check& c : r.checks) EXPECT_FALSE(c.passed) << c.pair;
    RunInfo run;
    run.pairs = {{0, 0}, {1, 1}};
    EXPECT_TRUE(reportJson(m, run, &r)["pairs"][0]["worstCrosstalkDb"].is_null());
}

TEST(Measurement, ACaptureThatDoesNotFitThePlanIsRefused) {
    Capture capture = runTestDevice(plan2(), {{}, {}});
    Capture one = capture;
    one.inputs.pop_back();
    EXPECT_THROW(measure(plan2(), one), std::invalid_argument);
    capture.inputs[1].resize(plan2().frames - 1);
    EXPECT_THROW(measure(plan2(), capture), std::invalid_argument);
}

}  // namespace
