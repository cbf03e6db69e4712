// tonegate-cli against DLLs older than itself, in process: the current DLL with the newer
// exports taken as missing. Without queued capture the tool re-arms whole blocks; without the
// switch count it times hand-overs and stalls by the stream clock, and every channel of a
// direction must have the direction's one width.
#include <gtest/gtest.h>

#include "cli_run.h"

using namespace cli;
using namespace clitest;

namespace {

const std::vector<std::string> kWithoutQueuedCapture = {"QueueCaptureBuffer", "GetCaptureProgress",
                                                        "GetCaptureOverrun"};
const std::vector<std::string> kWithoutCount = {"QueueCaptureBuffer", "GetCaptureProgress", "GetCaptureOverrun",
                                                "GetSwitchCount", "GetDriverEvents",
                                                "GetDriverReportedSampleRate", "RefreshLatencies"};

bool counted(const std::vector<std::string>& without) { return without.size() == kWithoutQueuedCapture.size(); }

class OlderDll : public ::testing::TestWithParam<std::vector<std::string>> {
protected:
    std::string path = tempPath("older"), source = tempPath("older-source");
    void TearDown() override {
        std::remove(path.c_str());
        std::remove(source.c_str());
    }
    CliRun run(const std::vector<std::string>& args, SteppedClock&& clock = SteppedClock()) {
        return runWith(clock, args, GetParam());
    }
};

// Blocks re-armed one after the other: every frame of the input pattern, none lost.
TEST_P(OlderDll, RecordsBlockAfterBlock) {
    CliRun r = run({"record", "CLI Width4", path, "--seconds", "1.1", "--channels", "0,6"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<double> file = readWav(path);
    ASSERT_EQ(file.size(), 2u * 52800);
    const std::vector<double> in0 = inputPattern(0, *sampleFormat(2), 52800);
    const std::vector<double> in6 = inputPattern(6, *sampleFormat(18), 52800);
    for (size_t n = 0; n < 52800; ++n) {
        ASSERT_EQ(file[2 * n], in0[n]) << n;
        ASSERT_EQ(file[2 * n + 1], in6[n]) << n;
    }
}

// Ports that run dry start again, every frame still in order; a driver that stops is an error.
TEST_P(OlderDll, PlaybackGoesOnAndStallsAreTold) {
    const std::vector<double> samples = testFrames(1000, 1);
    ASSERT_TRUE(writeWav(source, wavFormatFor(1, 48000, SampleKind::Int, 16), samples));
    CliRun r = run({"play", "CLI Width2", source, "--chunk", "128"}, SteppedClock(-1, -1, 4, 6));
    ASSERT_EQ(r.status, kExitDamaged) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "warning: playback ran dry")) << r.err;
    std::vector<uint8_t> want(2000);
    encodeSamples(*sampleFormat(16), samples.data(), 1000, want.data(), 2);
    std::vector<uint8_t> got = device().audibleStream(0);
    ASSERT_GE(got.size(), want.size());
    got.resize(want.size());
    EXPECT_EQ(got, want);

    r = run({"play", "CLI Width2", source}, SteppedClock(-1, 5));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, counted(GetParam())
                                    ? "error: the driver stopped switching buffers: no buffer switch for more than 2 s"
                                    : "error: the driver stopped switching buffers: the stream did not end 2 s after its length"))
        << r.err;
}

// playrec lines the recording up as before; without a count it gives the bound alone.
TEST_P(OlderDll, PlayrecLinesUp) {
    const std::vector<double> played = testFrames(600, 1);
    ASSERT_TRUE(writeWav(source, wavFormatFor(1, 48000, SampleKind::Int, 32), played));
    CliRun r = run({"playrec", "CLI Stepped Loopback", source, path, "--in", "0"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, counted(GetParam())
                                    ? "alignment: capture and playback started in the same buffer switch"
                                    : "alignment: capture was started right before playback"))
        << r.out;
    const std::vector<double> recorded = readWav(path);
    ASSERT_EQ(recorded.size(), 600u + 512 + 64);
    for (size_t n = 0; n < recorded.size(); ++n)
        ASSERT_EQ(recorded[n], n >= 100 && n < 700 ? played[n - 100] : 0.0) << n;
}

// An interrupted recording keeps the frames recorded.
TEST_P(OlderDll, InterruptKeepsTheRecording) {
    CliRun r = run({"record", "CLI Width2", path, "--seconds", "10", "--channels", "0"}, SteppedClock(20));
    EXPECT_EQ(r.status, 130);
    const std::vector<double> kept = readWav(path);
    EXPECT_GE(kept.size(), 19u * 64) << r.err;
    EXPECT_LE(kept.size(), 20u * 64);
    EXPECT_EQ(kept, inputPattern(0, *sampleFormat(16), kept.size()));
}

INSTANTIATE_TEST_SUITE_P(Without, OlderDll, ::testing::Values(kWithoutQueuedCapture, kWithoutCount),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                             return std::string(counted(info.param) ? "QueuedCapture" : "SwitchCount");
                         });

// Without per-channel widths, channels of another width than the direction's last are refused.
TEST(OlderDllWidths, MixedWidthsRefused) {
    const std::string source = tempPath("older-widths");
    ASSERT_TRUE(writeWav(source, wavFormatFor(2, 48000, SampleKind::Int, 16), testFrames(100, 2)));
    SteppedClock clock;
    CliRun r = runWith(clock, {"play", "CLI Mixed Widths", source}, kWithoutCount);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "output channel 0 is Int16LSB (2 bytes), but this tonegate.dll moves 4 bytes per "
                                "output sample, the width of the last output channel"))
        << r.err;
    std::remove(source.c_str());
}

}  // namespace
