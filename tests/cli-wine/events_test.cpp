// What the driver says during a stream, in process against stepped devices that send messages
// on a schedule: every event reported as it comes; a reset request that ends a recording with
// what it holds, or, with --restart-on-reset, a stream that goes on; latencies read again.
#include <gtest/gtest.h>

#include <regex>

#include "cli_run.h"

using namespace cli;
using namespace clitest;

namespace {

class Events : public ::testing::Test {
protected:
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string path = tempPath(name), source = tempPath(name + "-source");
    void TearDown() override {
        std::remove(path.c_str());
        std::remove(source.c_str());
    }
};

// Latencies changed (with the new ones read), an overload, a resync and a rate change, each
// reported; the driver is left to play the last frames for its new output latency (480
// frames, 8 periods).
TEST_F(Events, ReportedAsTheyCome) {
    ASSERT_TRUE(writeWav(source, wavFormatFor(2, 48000, SampleKind::Int, 32), testFrames(1000, 2)));
    CliRun r = run({"play", "CLI Messages", source});
    // The overload, the resync and the rate change damage the take.
    ASSERT_EQ(r.status, kExitDamaged) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "damaged take: 1 driver overload, 1 resync request, 1 sample rate change; "
                                "exit status 3")) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("driver event at 0\\.00[0-9] s: its latencies changed; "
                                                    "now input 480, output 480 frames\n")))
        << r.err;
    EXPECT_TRUE(contains(r.err, "s: it reports an overload (it missed a period): a possible gap here\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "s: it asks for a resync (it lost samples or its clock jumped): a possible gap here\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "s: it reports a sample rate of 44100 Hz; the stream was set up at 48000 Hz\n"))
        << r.err;
    EXPECT_GE(device().periods(), (1000 + 63) / 64 + 1 + 480 / 64);
}

// A driver that reports the rate the stream already runs at: the event is reported, the take
// is clean.
TEST_F(Events, TheStreamsOwnRateReportedAgainIsNoDamage) {
    ASSERT_TRUE(writeWav(source, wavFormatFor(2, 48000, SampleKind::Int, 32), testFrames(1000, 2)));
    CliRun r = run({"play", "CLI Same Rate", source});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "s: it reports a sample rate of 48000 Hz; the stream was set up at 48000 Hz\n"))
        << r.err;
    EXPECT_FALSE(contains(r.err, "damaged take")) << r.err;
}

// A reset request in period 10 ends the recording there: what was recorded takes the
// target's place, with a valid header, and the tool says so.
TEST_F(Events, ResetEndsTheRecordingKeepingIt) {
    CliRun r = run({"record", "CLI Resets", path, "--seconds", "0.1", "--channels", "1"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "s: it asks for a reset (its settings changed)")) << r.err;
    EXPECT_TRUE(contains(r.err, "error: the driver asked for a reset at ")) << r.err;
    EXPECT_TRUE(contains(r.err, path + " holds the ")) << r.err;
    const std::vector<double> kept = readWav(path);
    EXPECT_GE(kept.size(), 10u * 64);
    EXPECT_LE(kept.size(), 11u * 64);
    EXPECT_EQ(kept, inputPattern(1, *sampleFormat(18), kept.size()));
}

// With --restart-on-reset the driver is released and loaded again (a second device, initialised
// once), prepared anew, and the recording goes on into the same file to its full length: the
// frames from before the reset, then those of the new stream (whose input pattern starts
// again). Playback goes on too, in play and in playrec.
TEST_F(Events, RestartOnResetGoesOn) {
    // Each device asks for a reset in its period 10, the reloaded ones too: a restart every
    // 10 or 11 periods.
    const int32_t created = device().createdDevices();
    CliRun r = run({"record", "CLI Resets", path, "--seconds", "0.1", "--channels", "1", "--restart-on-reset"});
    std::vector<size_t> segments;  // the frames recorded before each restart, in all
    const std::regex restarted("restarted the stream after the reset at [0-9.]+ s; "
                               "the recording goes on after its ([0-9]+) frames");
    for (std::sregex_iterator m(r.err.begin(), r.err.end(), restarted), end; m != end; ++m)
        segments.push_back(std::stoul((*m)[1]));
    ASSERT_GE(segments.size(), 6u) << r.err;
    EXPECT_EQ(device().createdDevices(), created + 1 + int32_t(segments.size()));
    EXPECT_EQ(device().callCount("init"), 1);  // of the last one: each is initialised once
    EXPECT_EQ(device().liveDevices(), 0);
    // Restarts damage the take: 3, or 0 with --allow-gaps.
    ASSERT_EQ(r.status, kExitDamaged) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "damaged take: " + std::to_string(segments.size()) +
                                    " restarts after a reset; exit status 3"))
        << r.err;
    EXPECT_TRUE(contains(r.out, "recorded 4800 frames")) << r.out;
    const std::vector<double> file = readWav(path);
    ASSERT_EQ(file.size(), 4800u);
    const SampleFormat f = *sampleFormat(18);
    segments.push_back(4800);
    size_t from = 0;
    for (size_t until : segments) {
        if (until == 4800) break;  // the last segment is what was left
        EXPECT_GE(until - from, 10u * 64);
        EXPECT_LE(until - from, 11u * 64);
        EXPECT_EQ(std::vector<double>(file.begin() + long(from), file.begin() + long(until)),
                  inputPattern(1, f, until - from));
        from = until;
    }
    EXPECT_EQ(std::vector<double>(file.begin() + long(from), file.end()), inputPattern(1, f, 4800 - from));

    ASSERT_TRUE(writeWav(source, wavFormatFor(2, 48000, SampleKind::Int, 32), testFrames(2000, 2)));
    r = run({"play", "CLI Resets", source, "--restart-on-reset", "--allow-gaps"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "played 2000 frames")) << r.out;
    EXPECT_TRUE(contains(r.err, "restarted the stream after the reset at ")) << r.err;
    EXPECT_TRUE(contains(r.err, "; playback goes on from 0.01")) << r.err;

    // playrec: the recording still covers the file and the round trip (2000 + 512 + 64).
    r = run({"playrec", "CLI Resets", source, path, "--restart-on-reset"});
    ASSERT_EQ(r.status, kExitDamaged) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "recorded 2576 frames")) << r.out;
    EXPECT_EQ(readWav(path).size(), 2u * 2576);
}

// The loopback measurement reports the latencies as the driver has them at the end, not as
// they were at Prepare (0 then, 300 from period 2 on).
TEST_F(Events, LoopbackReadsTheLatenciesAgain) {
    CliRun r = run({"loopback", "CLI Late Latencies", "--out", "0", "--in", "0"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "measured round trip: 100 frames")) << r.out;
    EXPECT_TRUE(contains(r.out, "driver latencies: input 300 + output 300 = 600 frames")) << r.out;
}

}  // namespace
