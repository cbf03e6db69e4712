// tonegate-cli record for long, unattended work, in process against stepped devices: capture
// that goes on block after block without a lost frame, and a file that is never destroyed.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cli_run.h"

using namespace cli;
using namespace clitest;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RecordFile : public ::testing::Test {
protected:
    std::string target = tempPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string partial = tempPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                   ".partial");
    void TearDown() override {
        std::remove(target.c_str());
        std::remove(partial.c_str());
    }
};

// Many blocks (about half a second each) in a row: every frame of the input pattern, none lost
// or doubled where one block ends and the next begins.
TEST_F(RecordFile, BlocksFollowWithoutALostFrame) {
    CliRun r = run({"record", "CLI Width4", target, "--seconds", "2.1", "--channels", "0-1,8"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "recorded 100800 frames")) << r.out;
    EXPECT_EQ(r.err, "");
    WavFormat format;
    const std::vector<double> file = readWav(target, &format);
    ASSERT_EQ(format.channels, 3);
    ASSERT_EQ(file.size(), 3u * 100800);
    const int channels[] = {0, 1, 8};
    const int32_t types[] = {2, 3, 24};  // CLI Width4: Int32MSB, Float32MSB, Int32LSB16
    for (int i = 0; i < 3; ++i) {
        const std::vector<double> want = inputPattern(channels[i], *sampleFormat(types[i]), 100800);
        for (size_t n = 0; n < want.size(); ++n) {
            const double got = file[n * 3 + size_t(i)];
            ASSERT_TRUE(got == want[n] || (got != got && want[n] != want[n]))
                << "input " << channels[i] << " frame " << n;
        }
    }
}

size_t peakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

// A take of 12 inputs for 20 s (46 MB of samples, over 200 MB when held and converted in
// memory) is written as it arrives: the process's peak memory grows by a few blocks at most.
TEST_F(RecordFile, WritesAsItArrivesInConstantMemory) {
    const size_t before = peakWorkingSet();
    CliRun r = run({"record", "CLI Long Takes", target, "--seconds", "20"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_LT(peakWorkingSet() - before, size_t(32) << 20);
    WavReader file;
    std::string error;
    ASSERT_TRUE(file.open(target, error)) << error;
    EXPECT_EQ(file.totalFrames(), 20u * 48000);
    EXPECT_EQ(file.format().channels, 12);
}

// The tool held up for 800 periods while capture had two blocks of 375 periods queued: the
// 50 periods that found no buffer are lost, counted exactly, reported where they were, and
// stand as silence, so that what follows keeps its place in time.
TEST_F(RecordFile, LostFramesStandAsSilence) {
    SteppedClock held(-1, -1, 2, 800);
    CliRun r = runWith(held, {"record", "CLI Width2", target, "--seconds", "2", "--channels", "0"});
    ASSERT_EQ(r.status, kExitDamaged) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "damaged take: " + std::to_string((2 + 800 - 750) * 64) + " lost frames; exit status 3"))
        << r.err;
    const size_t lost = (2 + 800 - 750) * 64;  // periods past the two blocks
    EXPECT_TRUE(contains(r.err, "warning: capture fell behind at 1 s: " + std::to_string(lost) +
                                    " frames were lost there (silence stands in for them)"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "warning: " + std::to_string(lost) + " frames were lost in all")) << r.err;
    const std::vector<double> file = readWav(target);
    ASSERT_EQ(file.size(), 96000u);
    const SampleFormat f = *sampleFormat(16);
    const std::vector<double> first = inputPattern(0, f, 48000);
    EXPECT_EQ(std::vector<double>(file.begin(), file.begin() + 48000), first);
    EXPECT_EQ(std::vector<double>(file.begin() + 48000, file.begin() + long(48000 + lost)),
              std::vector<double>(lost, 0.0));
    EXPECT_EQ(std::vector<double>(file.begin() + long(48000 + lost), file.end()),
              inputPattern(0, f, 96000 - 48000 - lost, 48000 + lost));
}

// A recording that fails leaves the file at the target as it was: before the stream (the
// driver does not start) nothing else is left behind; once frames were recorded (the driver
// stops switching) they are kept beside the target, and the tool says where.
TEST_F(RecordFile, FailureLeavesTheTargetAsItWas) {
    { std::ofstream(target, std::ios::binary) << "an earlier take"; }
    CliRun r = run({"record", "CLI Refuses Start", target, "--seconds", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Prepare failed")) << r.err;
    EXPECT_EQ(slurp(target), "an earlier take");
    EXPECT_FALSE(exists(partial));

    SteppedClock stalling(-1, 5);
    r = runWith(stalling, {"record", "CLI Width2", target, "--seconds", "1", "--channels", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "the driver stopped switching buffers")) << r.err;
    EXPECT_TRUE(contains(r.err, "recorded before the failure are in " + partial + "; " + target +
                                    " was left as it was"))
        << r.err;
    EXPECT_EQ(slurp(target), "an earlier take");
    const std::vector<double> kept = readWav(partial);
    EXPECT_GE(kept.size(), 4u * 64);
    EXPECT_LE(kept.size(), 5u * 64);
    EXPECT_EQ(kept, inputPattern(0, *sampleFormat(16), kept.size()));
}

// Ctrl+C before the driver delivered a frame leaves the target as it was (an empty recording
// replaced it), removes the temporary file and exits with 130.
TEST_F(RecordFile, InterruptBeforeAnyFrameLeavesTheTarget) {
    { std::ofstream(target, std::ios::binary) << "an earlier take"; }
    SteppedClock idle(-1, 0);  // the device never switches
    idle.interrupt = true;
    CliRun r = runWith(idle, {"record", "CLI Width2", target, "--seconds", "1", "--json"});
    EXPECT_EQ(r.status, kExitInterrupted) << r.err;
    EXPECT_TRUE(contains(r.err, "nothing was recorded; " + target + " was left as it was")) << r.err;
    EXPECT_EQ(slurp(target), "an earlier take");
    EXPECT_FALSE(exists(partial));
}

// A recording that runs to its end replaces an existing file; the temporary file beside it
// takes another name when its first one is taken, and that file is left alone.
TEST_F(RecordFile, ReplacesTheTargetOnlyAtTheEnd) {
    { std::ofstream(target, std::ios::binary) << "an earlier take"; }
    { std::ofstream(partial, std::ios::binary) << "someone else's file"; }
    CliRun r = run({"record", "CLI Width2", target, "--seconds", "0.01"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readWav(target).size(), 2u * 480);
    EXPECT_EQ(slurp(partial), "someone else's file");
    EXPECT_FALSE(exists(tempPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                 ".partial-2")));
}

// Outputs that cannot take the recording are refused before the driver starts, and nothing is
// left behind: an empty name, a directory, a read-only file, a device, a length of no whole
// frame or too many, and in playrec the file to play.
TEST_F(RecordFile, OutputCheckedBeforeTheStart) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string readOnly = tempPath("read-only");
    ASSERT_TRUE(writeWav(readOnly, wavFormatFor(1, 48000, SampleKind::Int, 16), testFrames(10, 1)));
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    struct Case {
        std::string target, message;
    };
    const Case cases[] = {{"", "error: the output file name is empty"},
                          {dir, std::string("error: ") + dir + " is a directory, not a file name"},
                          {readOnly, "error: " + readOnly + " is read-only: it cannot be replaced"},
                          {"NUL", "error: NUL is a device, not a file name"},
                          {"con", "error: con is a device, not a file name"}};
    for (const Case& c : cases) {
        CliRun r = run({"record", "CLI Width2", c.target, "--seconds", "0.01"});
        EXPECT_EQ(r.status, kExitFailed) << c.target;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(device().callCount("start"), 0) << c.target;
    }
    EXPECT_FALSE(exists(".partial.wav"));
    EXPECT_FALSE(exists(std::string(dir) + ".partial.wav"));
    EXPECT_FALSE(exists(tempPath("read-only.partial")));
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::remove(readOnly.c_str());

    // A length that is no whole frame at the driver's rate, or more than a take can count.
    struct Length {
        const char* seconds;
        std::string message;
    };
    for (const Length& c : {Length{"1e-9", "error: --seconds 1e-9 is less than one frame at 48000 Hz"},
                            Length{"1e30", "error: --seconds 1e30 is too long: more than 2^53 frames at 48000 Hz"}}) {
        CliRun r = run({"record", "CLI Width2", target, "--seconds", c.seconds});
        EXPECT_EQ(r.status, kExitUsage) << c.seconds;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(device().callCount("start"), 0) << c.seconds;
        EXPECT_FALSE(exists(target));
        EXPECT_FALSE(exists(partial));
    }

    ASSERT_TRUE(writeWav(target, wavFormatFor(1, 48000, SampleKind::Int, 16), testFrames(100, 1)));
    CliRun r = run({"playrec", "CLI Width2", target, target});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_TRUE(contains(r.err, "error: " + target + " is the file to play: the recording needs another name")) << r.err;
    EXPECT_EQ(readWav(target).size(), 100u);
}

}  // namespace
