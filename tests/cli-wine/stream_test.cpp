// tonegate-cli's play, record and loopback against stepped simulated devices, byte for byte:
// the commands run in this process with a clock that steps the device one period per poll,
// and the device's test control reads back what reached each output half.
#include <gtest/gtest.h>

#include <cmath>

#include "cli_run.h"

using namespace cli;
using namespace clitest;

namespace {

// Output channel types of the stepped devices (devices.txt), by channel.
const std::vector<int32_t> kWidth4Types = {2, 3, 8, 9, 10, 11, 18, 19, 24, 25, 26, 27};

struct PlayCase {
    const char* device;
    SampleKind kind;
    int bits;
    std::vector<int> outputs;
    std::vector<int32_t> outputTypes;  // of the device, by channel
};

class Play : public ::testing::TestWithParam<PlayCase> {};

// The file's samples, converted to each output's type, reach that output's halves without a
// gap from the first period on, then silence; the other outputs carry silence.
TEST_P(Play, ReachesOutputHalvesByteExact) {
    const PlayCase& c = GetParam();
    const size_t frames = 1000;  // 15 periods of 64 and a part
    const int channels = int(c.outputs.size());
    const std::string path = tempPath("play");
    std::vector<double> samples = testFrames(frames, channels);
    {
        WavWriter w;
        std::string error;
        ASSERT_TRUE(w.create(path, wavFormatFor(channels, 48000, c.kind, c.bits), error)) << error;
        ASSERT_TRUE(w.write(samples.data(), frames));
        ASSERT_TRUE(w.close());
    }
    std::string list;
    for (int k : c.outputs) list += (list.empty() ? "" : ",") + std::to_string(k);
    // Chunks of 128 frames: eight hand-overs, each queued behind the one playing.
    CliRun r = run({"play", c.device, path, "--channels", list, "--chunk", "128"});
    std::remove(path.c_str());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("played 1000 frames"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    // The driver was left to play the last period: one more switch and its output latency
    // (256 frames, 4 periods) before Finish.
    EXPECT_GE(device().periods(), (1000 + 63) / 64 + 1 + 4);

    for (size_t ch = 0; ch < c.outputTypes.size(); ++ch) {
        const SampleFormat f = *sampleFormat(c.outputTypes[ch]);
        std::vector<uint8_t> got = device().outputStream(int(ch));
        ASSERT_GE(got.size(), frames * size_t(f.bytes)) << "output " << ch;
        std::vector<uint8_t> want(got.size(), 0);
        for (size_t i = 0; i < c.outputs.size(); ++i) {
            if (size_t(c.outputs[i]) != ch) continue;
            std::vector<double> one(frames);
            for (size_t n = 0; n < frames; ++n) one[n] = samples[n * size_t(channels) + i];
            encodeSamples(f, one.data(), frames, want.data(), size_t(f.bytes));
        }
        EXPECT_EQ(got, want) << "output " << ch << " (" << f.name << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, Play,
    ::testing::Values(
        PlayCase{"CLI Width2", SampleKind::Int, 16, {0, 1}, {16, 0}},
        PlayCase{"CLI Width3", SampleKind::Int, 24, {1}, {17, 1}},
        PlayCase{"CLI Width4", SampleKind::Int, 32, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, kWidth4Types},
        PlayCase{"CLI Width4", SampleKind::Float, 32, {7, 6}, kWidth4Types},
        PlayCase{"CLI Width4", SampleKind::Int, 20, {5, 9, 10}, kWidth4Types},
        PlayCase{"CLI Width8", SampleKind::Float, 64, {1, 0}, {20, 4}}));

bool sameSample(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct RecordCase {
    const char* device;
    std::vector<int> inputs;
    std::vector<int32_t> inputTypes;  // of the device, by channel
    const char* fileFormat;           // as describe() names it
};

class Record : public ::testing::TestWithParam<RecordCase> {};

// The WAV file holds the device's input pattern from the first period on, each channel
// decoded from its type into a format that holds it exactly.
TEST_P(Record, HoldsInputPatternExactly) {
    const RecordCase& c = GetParam();
    const std::string path = tempPath("record");
    std::string list;
    for (int k : c.inputs) list += (list.empty() ? "" : ",") + std::to_string(k);
    CliRun r = run({"record", c.device, path, "--seconds", "0.01", "--channels", list});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    WavReader file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    EXPECT_EQ(describe(file.format()), c.fileFormat);
    ASSERT_EQ(file.totalFrames(), 480u);
    ASSERT_EQ(file.format().channels, int(c.inputs.size()));
    std::vector<double> samples;
    file.read(480, samples);
    std::remove(path.c_str());
    for (size_t i = 0; i < c.inputs.size(); ++i) {
        const int ch = c.inputs[i];
        const SampleFormat f = *sampleFormat(c.inputTypes[size_t(ch)]);
        std::vector<uint8_t> pattern(480 * size_t(f.bytes));
        for (size_t b = 0; b < pattern.size(); ++b) pattern[b] = device().patternByte(ch, int64_t(b));
        std::vector<double> want(480);
        decodeSamples(f, pattern.data(), size_t(f.bytes), want.size(), want.data());
        for (size_t n = 0; n < 480; ++n)
            ASSERT_TRUE(sameSample(samples[n * c.inputs.size() + i], want[n]))
                << "input " << ch << " (" << f.name << ") frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    NativeResolution, Record,
    ::testing::Values(RecordCase{"CLI Width2", {0, 1}, {16, 0}, "PCM 16-bit"},
                      RecordCase{"CLI Width3", {1, 0}, {17, 1}, "PCM 24-bit"},
                      RecordCase{"CLI Width4", {9, 10}, kWidth4Types, "PCM 24-bit"},
                      RecordCase{"CLI Width4", {8, 2}, kWidth4Types, "PCM 16-bit"},
                      RecordCase{"CLI Width4", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, kWidth4Types,
                                 "float 64-bit"},
                      RecordCase{"CLI Width4", {7, 1}, kWidth4Types, "float 32-bit"},
                      RecordCase{"CLI Width8", {0, 1}, {20, 4}, "float 64-bit"}));

// The stepped loopback device delays by 100 frames; the measurement finds exactly that.
TEST(Loopback, MeasuresConfiguredDelay) {
    CliRun r = run({"loopback", "CLI Stepped Loopback", "--out", "0", "--in", "0"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("measured round trip: 100 frames (2.08 ms)"), std::string::npos) << r.out;
}

// An interrupt ends play and record early through Finish: the device stops at once, the exit
// status says so, and what was recorded takes the target's place with a valid header.
TEST(Interrupt, EndsStreamThroughFinishKeepingTheRecording) {
    const std::string source = tempPath("interrupt-source"), target = tempPath("interrupt-target");
    ASSERT_TRUE(writeWav(source, wavFormatFor(2, 48000, SampleKind::Int, 16), std::vector<double>(2 * 48000, 0.0)));
    CliRun r = run({"play", "CLI Width2", source}, 5);
    EXPECT_EQ(r.status, 130);
    EXPECT_NE(r.err.find("interrupted: playback stopped at 0.007 s"), std::string::npos) << r.err;
    EXPECT_EQ(device().periods(), 5);

    r = run({"record", "CLI Width2", target, "--seconds", "10", "--channels", "1"}, 5);
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(device().periods(), 5);
    EXPECT_NE(r.err.find("interrupted: the recording stopped at"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(target + " holds the "), std::string::npos) << r.err;
    WavFormat format;
    const std::vector<double> kept = readWav(target, &format);
    // Every period that surely ran (4 of the 5: one may have begun before the start) and at
    // most all of them.
    EXPECT_GE(kept.size(), 4u * 64) << r.err;
    EXPECT_LE(kept.size(), 5u * 64);
    EXPECT_EQ(kept, inputPattern(1, *sampleFormat(0), kept.size()));
    EXPECT_FALSE(exists(tempPath("interrupt-target.partial")));
    std::remove(source.c_str());
    std::remove(target.c_str());
}

}  // namespace
