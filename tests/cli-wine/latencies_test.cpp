// Drivers that know their latencies only once they run (0 for both, or for the output alone,
// until the start; 256 + 256 after it, which the loopback's 512 frames match), in process
// against the real DLL: what the tool plans and reports uses the figures read after the start.
#include <gtest/gtest.h>

#include "cli_run.h"

using namespace cli;
using namespace clitest;

namespace {

class LatenciesAtStart : public ::testing::TestWithParam<const char*> {};

// The recording covers the file and the whole response: 1000 frames, 512 of round trip and
// one period of 64 (planned with the figures before the start, it was 256 to 512 short).
TEST_P(LatenciesAtStart, PlayrecRecordsTheWholeResponse) {
    const std::string source = tempPath("late-in"), target = tempPath("late-out");
    const std::vector<double> played = testFrames(1000, 1);
    ASSERT_TRUE(writeWav(source, wavFormatFor(1, 48000, SampleKind::Int, 32), played));
    CliRun r = run({"playrec", GetParam(), source, target, "--out", "0", "--in", "0"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "1576 frames: the file and the round trip")) << r.out;
    EXPECT_FALSE(contains(r.err, "may be missing")) << r.err;
    const std::vector<double> recorded = readWav(target);
    ASSERT_EQ(recorded.size(), 1576u);
    for (size_t n = 0; n < recorded.size(); ++n)
        ASSERT_EQ(recorded[n], n >= 512 && n < 1512 ? played[n - 512] : 0.0) << "frame " << n;
    std::remove(source.c_str());
    std::remove(target.c_str());
}

TEST_P(LatenciesAtStart, InfoAndLoopbackReportTheFiguresOfTheRunningDriver) {
    CliRun r = run({"info", GetParam()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "latencies: input 256, output 256 frames")) << r.out;

    r = run({"loopback", GetParam(), "--out", "0", "--in", "0"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "measured round trip: 512 frames")) << r.out;
    EXPECT_TRUE(contains(r.out, "driver latencies: input 256 + output 256 = 512 frames")) << r.out;
    EXPECT_FALSE(contains(r.out, "than the driver reports")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Devices, LatenciesAtStart,
                         ::testing::Values("CLI Latencies At Start", "CLI Output Latency At Start"));

}  // namespace
