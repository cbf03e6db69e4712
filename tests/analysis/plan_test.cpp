// The stimulus plan: the segments follow each other, every analysed tone is coherent in its
// block, the levels are what they say, and the whole set stays short.
#include "analysis/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

using namespace analysis;

namespace {

bool wholeCycles(double f, size_t block, double rate) {
    const double cycles = f * double(block) / rate;
    return std::fabs(cycles - std::round(cycles)) < 1e-9;
}

double peak(const std::vector<double>& x, size_t from, size_t n) {
    double p = 0;
    for (size_t i = from; i < from + n; ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

TEST(Plan, SegmentsBackToBackAndEveryToneCoherent) {
    for (double rate : {44100.0, 48000.0, 96000.0, 11025.0}) {
        const Plan plan = makePlan({rate, -1, 3});
        size_t at = 0;
        for (const Segment& s : plan.segments) {
            EXPECT_EQ(s.start, at) << rate;
            at += s.settle + s.block + s.tail;
            if (s.frequency > 0) {
                EXPECT_TRUE(wholeCycles(s.frequency, s.block, rate)) << rate << " " << s.frequency;
            }
        }
        EXPECT_EQ(at, plan.frames);
        for (const Segment& s : plan.segments) {
            const std::vector<double>* tones = s.kind == SegmentKind::Response    ? &plan.responseFrequencies
                                               : s.kind == SegmentKind::Crosstalk ? &plan.crosstalkFrequencies
                                                                                  : nullptr;
            for (size_t i = 0; tones && i < tones->size(); ++i) {
                EXPECT_TRUE(wholeCycles((*tones)[i], s.block, rate)) << (*tones)[i];
            }
            if (s.kind == SegmentKind::Imd) {
                EXPECT_TRUE(wholeCycles(plan.imdLowFrequency, s.block, rate));
                EXPECT_TRUE(wholeCycles(plan.imdHighFrequency, s.block, rate));
            }
        }
        // The single tones: near 1 kHz, with a number of cycles prime to the block's length.
        for (const Segment& s : plan.segments) {
            if (s.kind != SegmentKind::Distortion && s.kind != SegmentKind::LevelStep && s.kind != SegmentKind::Noise)
                continue;
            const long long cycles = std::llround(s.frequency * double(s.block) / rate);
            EXPECT_EQ(std::gcd(cycles, static_cast<long long>(s.block)), 1) << rate << " " << s.frequency;
            EXPECT_NEAR(s.frequency, 1000, 1000 * 0.012) << rate;
        }
        EXPECT_EQ(plan.toneFrequency, plan.segments[2].frequency) << rate;
        EXPECT_NEAR(plan.responseFrequencies.front(), 20, 0.5) << rate;
        EXPECT_NEAR(plan.responseFrequencies.back(), std::min(20000.0, 0.45 * rate), rate / 48000 + 0.5) << rate;
        EXPECT_TRUE(std::is_sorted(plan.responseFrequencies.begin(), plan.responseFrequencies.end()));
        EXPECT_EQ(plan.imdHighFrequency > 0, rate > 16200) << rate;
    }
}

TEST(Plan, LevelsAsTheyAreNamed) {
    const Plan plan = makePlan({48000, -3, 2});
    for (const Segment& s : plan.segments) {
        if (s.kind == SegmentKind::Silence) {
            EXPECT_EQ(peak(plan.outputs[1], s.start, s.settle + s.block + s.tail), 0.0);
            continue;
        }
        if (s.kind == SegmentKind::LatencyProbe) continue;
        EXPECT_NEAR(20 * std::log10(peak(plan.outputs[1], s.start + s.settle, s.block)), s.levelDbfs, 0.01)
            << int(s.kind);
    }
    EXPECT_EQ(plan.sweepLevelsDbfs.front(), -3);
}

TEST(Plan, EightPairsAt48kHzTakeUnderTwentySecondsAndEachOutputDiffers) {
    const Plan plan = makePlan({48000, -1, 8});
    EXPECT_LT(planSeconds(plan), 20);
    EXPECT_EQ(plan.outputs.size(), 8u);
    const size_t probe = std::find_if(plan.segments.begin(), plan.segments.end(), [](const Segment& s) {
                             return s.kind == SegmentKind::LatencyProbe;
                         })->start;
    EXPECT_NE(plan.outputs[0][probe + 100], plan.outputs[1][probe + 100]);  // own probes
    std::vector<double> sorted = plan.crosstalkFrequencies;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // No output's crosstalk tone is a harmonic of another's.
    EXPECT_LT(sorted.back(), 2 * sorted.front());
    EXPECT_EQ(describePlan(plan).size(), plan.segments.size());
    EXPECT_EQ(captureFrames(plan, 1000), plan.frames + 1000);
}

TEST(Plan, OnePairPlaysNoCrosstalkSegment) {
    const Plan one = makePlan({48000, -1, 1}), two = makePlan({48000, -1, 2});
    auto has = [](const Plan& p) {
        return std::any_of(p.segments.begin(), p.segments.end(),
                           [](const Segment& s) { return s.kind == SegmentKind::Crosstalk; });
    };
    EXPECT_FALSE(has(one));
    EXPECT_TRUE(one.crosstalkFrequencies.empty());
    EXPECT_TRUE(has(two));
    EXPECT_NEAR(planSeconds(two) - planSeconds(one), 1.11, 1e-9);
}

TEST(Plan, TheSameSettingsGiveTheSameSamples) {
    const Plan a = makePlan({44100, -6, 2});
    const Plan b = makePlan({44100, -6, 2});
    EXPECT_EQ(a.outputs, b.outputs);
}

TEST(Plan, SettingsOutsideTheRangeAreRefused) {
    const PlanSettings bad[] = {{0, -1, 1}, {48000, 1, 1}, {48000, -41, 1}, {48000, -1, 0}, {48000, -1, 65},
                                {NAN, -1, 1}, {48000, NAN, 1}};
    for (const PlanSettings& s : bad) EXPECT_THROW(makePlan(s), std::invalid_argument) << s.rate << " " << s.levelDbfs;
}

}  // namespace
