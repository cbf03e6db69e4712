// tonegate-cli playrec in process against the stepped loopback device (each output comes back
// on its input 100 frames later): the recording holds the played file where the round trip
// puts it, for the file's length and the round trip.
#include <gtest/gtest.h>

#include "cli_run.h"

using namespace cli;
using namespace clitest;

namespace {

TEST(Playrec, RecordsThePlaybackWhereTheRoundTripPutsIt) {
    const std::string source = tempPath("playrec-in"), target = tempPath("playrec-out");
    const std::vector<double> played = testFrames(1000, 2);
    ASSERT_TRUE(writeWav(source, wavFormatFor(2, 48000, SampleKind::Int, 32), played));
    CliRun r = run({"playrec", "CLI Stepped Loopback", source, target, "--out", "1,0", "--in", "0-1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // 1000 frames, the reported round trip of 512 and one period of 64.
    EXPECT_TRUE(contains(r.out, "1576 frames: the file and the round trip")) << r.out;
    EXPECT_TRUE(contains(r.out, "recorded 1576 frames")) << r.out;
    EXPECT_TRUE(contains(r.out, "alignment: capture and playback started in the same buffer switch")) << r.out;
    WavFormat format;
    const std::vector<double> recorded = readWav(target, &format);
    ASSERT_EQ(format.channels, 2);
    ASSERT_EQ(recorded.size(), 2u * 1576);
    for (size_t n = 0; n < 1576; ++n) {
        for (int in = 0; in < 2; ++in) {
            // Input k carries output k; output 1 plays file channel 0, output 0 channel 1.
            const int fileChannel = in == 1 ? 0 : 1;
            const double want = n >= 100 && n < 1100 ? played[(n - 100) * 2 + size_t(fileChannel)] : 0.0;
            ASSERT_EQ(recorded[n * 2 + size_t(in)], want) << "input " << in << " frame " << n;
        }
    }
    std::remove(source.c_str());
    std::remove(target.c_str());
}

}  // namespace
