// The A-weighting against the values tabulated in IEC 61672-1 (rounded to 0.1 dB) for the
// exact base-ten band frequencies 1000·10^(n/10) that its nominal frequencies stand for.
#include "analysis/a_weighting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace analysis;

namespace {

TEST(AWeighting, NominalValuesOfTheStandard) {
    struct Case { int band; double db; };  // band n: 1000·10^(n/10) Hz
    const Case table[] = {
        {-20, -70.4}, {-17, -50.5}, {-15, -39.4}, {-12, -26.2}, {-10, -19.1}, {-9, -16.1},
        {-6, -8.6},   {-3, -3.2},   {0, 0.0},     {3, 1.2},     {6, 1.0},     {9, -1.1},
        {10, -2.5},   {11, -4.3},   {12, -6.6},   {13, -9.3},
    };
    for (const Case& c : table) {
        const double f = 1000 * std::pow(10.0, c.band / 10.0);
        EXPECT_NEAR(aWeightingDb(f), c.db, 0.051) << f << " Hz";
    }
}

TEST(AWeighting, ExactlyUnityAtOneKilohertzAndNothingAtDc) {
    EXPECT_DOUBLE_EQ(aWeightingGain(1000), 1.0);
    EXPECT_EQ(aWeightingGain(0), 0.0);
    EXPECT_DOUBLE_EQ(aWeightingGain(-440), aWeightingGain(440));
}

}  // namespace
