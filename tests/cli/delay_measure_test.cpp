// The round-trip search of `tonegate-cli loopback`.
#include "analysis/delay_measure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cli;

namespace {

std::vector<double> delayed(const std::vector<double>& burst, size_t delay, size_t total, double gain) {
    std::vector<double> out(total, 0.0);
    for (size_t i = 0; i < burst.size() && delay + i < total; ++i) out[delay + i] = gain * burst[i];
    return out;
}

TEST(DelayMeasure, FindsDelayGainAndPolarity) {
    const std::vector<double> burst = makeNoiseBurst(512, 0.5);
    struct Case { size_t delay; double gain; };
    for (Case c : {Case{0, 1.0}, Case{1, 1.0}, Case{256, 0.5}, Case{1487, 0.1}, Case{3584, -1.0}}) {
        DelayMeasurement m = measureDelay(burst, delayed(burst, c.delay, 4096, c.gain));
        ASSERT_TRUE(m.found) << c.delay;
        EXPECT_EQ(m.lag, c.delay);
        EXPECT_NEAR(m.gainDb, 20 * std::log10(std::fabs(c.gain)), 1e-9);
        EXPECT_EQ(m.correlation < 0, c.gain < 0);
        EXPECT_NEAR(m.correlation, c.gain < 0 ? -1.0 : 1.0, 1e-9);
    }
}

// Background noise of the same level lowers the correlation but not the lag it is found at.
TEST(DelayMeasure, ToleratesNoise) {
    const std::vector<double> burst = makeNoiseBurst(1024, 0.5);
    std::vector<double> received = delayed(burst, 700, 8192, 0.7);
    std::vector<double> noise = makeNoiseBurst(8192 + 17, 0.2);
    for (size_t i = 0; i < received.size(); ++i) received[i] += noise[i + 17];
    DelayMeasurement m = measureDelay(burst, received);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.lag, 700u);
}

TEST(DelayMeasure, NothingToFind) {
    const std::vector<double> burst = makeNoiseBurst(256, 0.5);
    EXPECT_FALSE(measureDelay(burst, std::vector<double>(2048, 0.0)).found);           // silence
    EXPECT_FALSE(measureDelay(burst, makeNoiseBurst(2048, 0.0)).found);
    EXPECT_FALSE(measureDelay(burst, std::vector<double>(100, 0.1)).found);            // too short
    std::vector<double> other(2048);
    for (size_t i = 0; i < other.size(); ++i) other[i] = std::sin(0.05 * double(i));  // unrelated
    EXPECT_FALSE(measureDelay(burst, other).found);
}

}  // namespace
