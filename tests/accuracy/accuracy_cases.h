// The accuracy table: simulated devices of known imperfections, and the check of what a
// measurement of each reports against the analytic truth (analytic_truth.h), with the
// tolerances the measurement promises:
//   gain ±0.01 dB; frequency response ±0.05 dB at every point; THD ±0.5 dB down to -110 dB;
//   noise and dynamic range ±0.5 dB; crosstalk ±1 dB down to -110 dB; latency to the frame;
//   an ideal device measures as ideal.
// Natively the device core is stepped period by period; under wine both DLLs run it through
// tonegate-cli measure. Both check with checkFigures.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/measurement.h"
#include "analytic_truth.h"

namespace accuracy {

struct Case {
    const char* name;
    Settings settings;       // the analog model's settings of the device
    int inputType = 18;      // InputTypes (the outputs are Int32LSB)
    double levelDbfs = -1;   // --level
    double rate = 48000;
};

inline const size_t kPairs = 3;      // pairs 0:0, 1:1, 2:2: two neighbours and one apart
inline const int32_t kPeriod = 256;  // the device's buffer size and loopback delay

inline const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"Ideal", {}},
        {"Gain", {{"Gain", "-0.5,0.3,-6"}}},
        {"HighPass1", {{"HighPass", "20:1"}}},
        {"HighPass2LowPass2", {{"HighPass", "20:2"}, {"LowPass", "20000:2"}}},
        {"LowPass1", {{"LowPass", "15000:1,8000:1,12000:2"}}},
        {"LowPassSteep", {{"LowPass", "2500:2"}}},
        {"Rate96k", {{"HighPass", "10:2"}, {"LowPass", "30000:2"}}, 18, -1, 96000},
        {"Harmonics", {{"Harmonic2", "-80,-60,none"}, {"Harmonic3", "-90,none,-70"}}},
        // The SMPTE sidebands near the edge of a low-pass, and at a low level.
        {"ImdLowPass", {{"Harmonic2", "-70,none,-90"}, {"Harmonic3", "none,-80,-95"}, {"LowPass", "7000:2"}}},
        {"ImdLowLevel", {{"Harmonic2", "-60"}, {"Harmonic3", "-60"}}, 18, -30},
        {"HarmonicsLow", {{"Harmonic2", "-108,none"}, {"Harmonic3", "none,-100"}}},
        {"HarmonicsFiltered", {{"Harmonic2", "-70"}, {"Harmonic3", "-75"}, {"LowPass", "8000:1"}}},
        {"HarmonicsAtLevel", {{"Harmonic2", "-70"}, {"Harmonic3", "-80"}}, 18, -12},
        {"Noise", {{"Noise", "-100,-120,-90"}}},
        {"NoiseInt16", {{"Noise", "-90"}}, 16},
        {"NoiseFloat32", {{"Noise", "-130"}}, 19},
        {"NoiseInt24", {{"Noise", "-110"}}, 17},
        {"Crosstalk", {{"Crosstalk", "-60,-90,-110"}}},
        {"DcOffset", {{"DcOffset", "0.001,-0.01,0.05"}}},
        {"ExtraDelay", {{"ExtraDelay", "0,7,300"}}},
        {"Rate44k", {{"LowPass", "20000:2"}, {"Noise", "-110"}}, 18, -1, 44100},
        {"LevelLow", {{"Harmonic2", "-70"}, {"Noise", "-110"}}, 18, -20},
        {"GainLow", {{"Gain", "-40,-20,-60"}}},
        {"HighPass100", {{"HighPass", "100:2,100:1"}}},
        {"LowPass5k", {{"LowPass", "5000:2,5000:1"}}},
        // Offsets near full scale: the probe's noise clips on the first two inputs.
        {"DcNearFullScale", {{"DcOffset", "0.9,-0.9,0.5"}}, 18, -40},
        {"DelayOverPeriods", {{"ExtraDelay", "700,1000,1500"}}},
        {"Float32Level", {{"Harmonic2", "-80"}, {"Noise", "-130"}}, 19, -20},
        {"Converter", {{"Gain", "-0.1"}, {"HighPass", "10:1"}, {"LowPass", "22000:2"},
                       {"Noise", "-110"}, {"Harmonic2", "-100"}, {"Harmonic3", "-105"},
                       {"Crosstalk", "-100"}, {"DcOffset", "0.0001"}, {"ExtraDelay", "13"}}},
    };
    return all;
}

// Where `db(f)` first falls below `level` going from `from` towards `to` (log frequency).
template <class Response>
std::optional<double> crossingHz(const Response& db, double from, double to, double level) {
    const int steps = 2000;
    double previous = from;
    for (int i = 1; i <= steps; ++i) {
        const double f = from * std::pow(to / from, double(i) / steps);
        if (db(f) < level) {
            double a = previous, b = f;  // db(a) >= level > db(b)
            for (int k = 0; k < 60; ++k) {
                const double mid = std::sqrt(a * b);
                (db(mid) < level ? b : a) = mid;
            }
            return std::sqrt(a * b);
        }
        previous = f;
    }
    return std::nullopt;
}

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Significant bits of an integer input type, 0 for a float one.
inline int inputBits(int type) {
    switch (type) {
        case 16: return 16;
        case 17: return 24;
        case 18: return 32;
        default: return 0;
    }
}

// A level figure against its truth: within `tolerance`, or, where the truth lies below the
// floor down to which the figure is promised, anywhere below that floor.
inline void expectLevel(const char* what, double measured, double truth, double tolerance,
                        double floor) {
    if (truth < floor - 10) {
        EXPECT_LT(measured, floor) << what << ": truth " << truth;
    } else {
        EXPECT_NEAR(measured, truth, tolerance) << what;
    }
}

inline void checkFigures(const Case& c, const analysis::Measurement& m) {
    ASSERT_EQ(m.pairs.size(), kPairs);
    const double tone = m.plan.toneFrequency, level = c.levelDbfs, rate = c.rate;
    const int bits = inputBits(c.inputType);
    // An ideal device adds nothing to the played tone's own THD, or to that of its rounding
    // into the Int32 outputs (about -190 dB), whichever is higher.
    if (c.settings.empty()) {
        for (const auto& f : m.pairs) EXPECT_LE(f.thdDb, std::max(m.stimulusThdDb, -190.0) + 1);
    }
    for (size_t p = 0; p < kPairs; ++p) {
        SCOPED_TRACE(testing::Message() << "pair " << p);
        const PairModel model = pairModel(c.settings, p);
        const analysis::PairFigures& f = m.pairs[p];
        ASSERT_TRUE(f.signal) << "probe correlation " << f.probeCorrelation << " at "
                              << f.latencyFrames;
        // A low-pass moves the probe's correlation peak towards the peak of its impulse
        // response: to the frame where its group delay is small, else no earlier than the
        // round trip and within a frame of the round trip plus the group delay.
        const int64_t latency = kPeriod + model.extraDelay;
        const double groupDelay = lowPassDelay(model, rate);
        if (groupDelay < 0.25) {
            EXPECT_EQ(f.latencyFrames, latency);
        } else {
            EXPECT_GE(f.latencyFrames, latency) << "the low-pass's group delay " << groupDelay;
            EXPECT_LT(double(f.latencyFrames), double(latency) + groupDelay + 1.0)
                << "latency " << f.latencyFrames << ", the round trip " << latency
                << " and the low-pass's group delay " << groupDelay;
        }
        // Every output plays the same 1 kHz tone, so the neighbours' crosstalk adds to it (the
        // table's crosstalk cases give the neighbours the same gain and filters).
        double leak = 0;
        for (size_t q = 0; q < kPairs; ++q)
            if (q + 1 == p || p + 1 == q) leak += amplitude(pairModel(c.settings, q).crosstalkDb);
        EXPECT_NEAR(f.gainDb, gainDb(model, tone, level, rate) + toDb(1 + leak), 0.01) << "gain";

        // The response relative to the multitone's 1 kHz tone: the point nearest to 1 kHz.
        ASSERT_FALSE(f.response.empty());
        double reference = f.response.front().frequency;
        for (const auto& point : f.response)
            if (std::abs(point.frequency - 1000) < std::abs(reference - 1000))
                reference = point.frequency;
        const auto responseDb = [&](double hz) {
            const double power = filterPower(model, hz, rate);
            return 10 * std::log10(power / filterPower(model, reference, rate));
        };
        for (const auto& point : f.response)
            EXPECT_NEAR(point.db, responseDb(point.frequency), 0.05)
                << "response at " << point.frequency << " Hz";
        // The -0.5 and -3 dB points, where the truth crosses them within the range measured
        // (read between points 1/12 octave apart: within 2 %).
        const double lowest = f.response.front().frequency, highest = f.response.back().frequency;
        const struct {
            const char* what;
            std::optional<double> measured;
            double db, end;
        } crossings[] = {{"-0.5 dB low", f.lowMinus05Hz, -0.5, lowest},
                         {"-3 dB low", f.lowMinus3Hz, -3, lowest},
                         {"-0.5 dB high", f.highMinus05Hz, -0.5, highest},
                         {"-3 dB high", f.highMinus3Hz, -3, highest}};
        for (const auto& x : crossings) {
            const std::optional<double> truth = crossingHz(responseDb, reference, x.end, x.db);
            EXPECT_EQ(x.measured.has_value(), truth.has_value()) << x.what;
            if (truth && x.measured) {
                EXPECT_NEAR(*x.measured / *truth, 1, 0.02) << x.what;
            }
        }

        expectLevel("THD", f.thdDb, thdDb(model, tone, level, rate), 0.5, -110);
        if (model.harmonic2Db > -INFINITY && !f.harmonicsDb.empty()) {
            const ToneTruth t = accuracy::tone(model, tone, level, rate);
            expectLevel("2nd harmonic", f.harmonicsDb[0], toDb(t.h2 / t.h1), 0.5, -110);
        }
        expectLevel("THD+N", f.thdnDb, thdnDb(model, bits, tone, level, rate), 0.5, -110);
        // SMPTE IMD where the rate has room for it; with no distortion, below -110 dB where
        // the noise leaves the sidebands' bins that low.
        if (m.plan.imdHighFrequency > 0) {
            ASSERT_TRUE(f.imdDb.has_value());
            const double imd = imdDb(model, m.plan.imdLowFrequency, m.plan.imdHighFrequency, level, rate);
            if (std::isfinite(imd) || noisePower(model, bits) < 1e-14)
                expectLevel("SMPTE IMD", *f.imdDb, imd, 0.5, -110);
        }
        const double noise = noiseDbfs(model, bits, rate, false);
        const double noiseA = noiseDbfs(model, bits, rate, true);
        expectLevel("noise", f.noiseDbfs, noise, 0.5, -140);
        expectLevel("A-weighted noise", f.noiseADbfs, noiseA, 0.5, -140);
        if (noise > -150) {
            EXPECT_NEAR(f.dynamicRangeDb, -noise, 0.5) << "dynamic range";
            EXPECT_NEAR(f.dynamicRangeADb, -noiseA, 0.5) << "A-weighted dynamic range";
        } else {
            EXPECT_GT(f.dynamicRangeDb, 140) << "dynamic range";
        }

        ASSERT_EQ(f.crosstalkDb.size(), kPairs);
        for (size_t q = 0; q < kPairs; ++q) {
            if (q == p) continue;
            const bool neighbour = q + 1 == p || p + 1 == q;
            const double truth = neighbour ? pairModel(c.settings, q).crosstalkDb : -INFINITY;
            expectLevel(("crosstalk from pair " + std::to_string(q)).c_str(), f.crosstalkDb[q],
                        truth, 1.0, -110);
        }
        // The mean of a silent block: DC within the noise's own uncertainty over the block.
        const double dcSpread = 10 * std::sqrt(noisePower(model, bits) / 4800);
        EXPECT_NEAR(f.dcOffset, model.dcOffset, 1e-7 + dcSpread) << "DC offset";
    }
}

}  // namespace accuracy
