// The real DLL against simulated devices registered as real COM servers in the prefix's
// registry: listing, loading, the lifecycle, and audio end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "simdevice_control.h"
#include "tonegate_dll.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int32_t kFrames = 256, kSpan = kFrames * 4;  // the stepped devices' Int32LSB halves

Bytes pattern(size_t n, unsigned char seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 13 + i / 253);
    return b;
}

class Stream : public ::testing::Test {
protected:
    void open(const char* driver) {
        ASSERT_TRUE(dll.loaded());
        ASSERT_TRUE(device.module);
        ASSERT_EQ(dll.loadAsioDriver(driver), 1) << driver;
        ASSERT_EQ(dll.Initialize(), 0);
    }
    Bytes output(int period, int channel) {
        Bytes half(kSpan);
        EXPECT_EQ(device.output(period, channel, half.data(), kSpan), kSpan);
        return half;
    }
    TonegateDll dll;
    SimDeviceControl device;
};

TEST_F(Stream, ListsTheRegisteredDriversInTheirNameForm) {
    std::set<std::string> names;
    char name[32];
    for (int32_t i = 0; i < dll.getAsioDriverCount(); ++i) {
        ASSERT_EQ(dll.getAsioDriverName(i, name), 0);
        names.insert(name);
    }
    EXPECT_TRUE(names.count("Stepped Loopback"));
    EXPECT_TRUE(names.count("Broken Factory")) << "creatable or not, it is registered";
    EXPECT_TRUE(names.count("A driver whose name is forty..."));
    EXPECT_EQ(dll.loadAsioDriver("A driver whose name is forty bytes long."), 0);
    EXPECT_EQ(dll.loadAsioDriver("A driver whose name is forty..."), 1);
}

TEST_F(Stream, PlaysAndCapturesByteExactThroughLoopback) {
    open("Stepped Loopback");
    EXPECT_EQ(dll.GetOutputChannelCount(), 2);
    EXPECT_EQ(dll.GetBufferSizePreferred(), kFrames);
    ASSERT_EQ(dll.Prepare(), 0);
    EXPECT_EQ(dll.GetInputLatency(), 256);
    const Bytes first = pattern(2 * kSpan + 100, 1), second = pattern(kSpan, 77);
    Bytes captured(6 * kSpan, 0xCC);
    ASSERT_EQ(dll.SetPlayBuffer(first.data(), int32_t(first.size()), 1), 0);
    ASSERT_EQ(dll.SetPlayBuffer(second.data(), int32_t(second.size()), 1), 0);
    ASSERT_EQ(dll.SetCaptureBuffer(captured.data(), int32_t(captured.size()), 1), 0);
    dll.StartPlayback();
    dll.StartCapture();
    ASSERT_EQ(device.step(6), 6);
    EXPECT_EQ(dll.IsPortPlaybackRunning(1), 0);
    EXPECT_EQ(dll.IsPortCaptureRunning(1), 0);
    EXPECT_EQ(dll.IsCaptureRunning(), 0);

    Bytes played(6 * kSpan);
    for (int p = 0; p < 6; ++p) {
        const Bytes half = output(p, 1);
        std::copy(half.begin(), half.end(), played.begin() + p * kSpan);
        EXPECT_EQ(output(p, 0), Bytes(kSpan, 0)) << "output 0 is silent";
    }
    // Both copies back to back, then silence.
    Bytes expected(6 * kSpan, 0);
    std::copy(second.begin(), second.end(),
              std::copy(first.begin(), first.end(), expected.begin()));
    EXPECT_EQ(played, expected);
    // One period of loopback delay: the input starts with a silent period.
    Bytes looped(expected.size(), 0);
    std::copy(expected.begin(), expected.end() - kSpan, looped.begin() + kSpan);
    EXPECT_EQ(captured, looped);
    EXPECT_EQ(dll.Finish(), 0);
    EXPECT_EQ(device.guardDamage(), 0) << "nothing written past a half";
    EXPECT_EQ(device.disposedWrites(), 0) << "nothing written after disposeBuffers";
}

TEST_F(Stream, CapturesTheDevicesPatternInItsOwnWidth) {
    open("Stepped Pattern");
    ASSERT_EQ(dll.Prepare(), 0);
    const int32_t frames = 2 * kFrames + 10;
    Bytes captured(frames * 3 + 2, 0xCC);  // Int24LSB, two bytes past the last sample
    ASSERT_EQ(dll.SetCaptureBuffer(captured.data(), int32_t(captured.size()), 3), 0);
    dll.StartCapture();
    ASSERT_EQ(device.step(4), 4);
    EXPECT_EQ(dll.IsPortCaptureRunning(3), 0);
    for (int32_t b = 0; b < frames * 3; ++b)
        ASSERT_EQ(captured[b], device.patternByte(3, b)) << "byte " << b;
    EXPECT_EQ(captured[frames * 3], 0);
    EXPECT_EQ(captured[frames * 3 + 1], 0);
}

TEST_F(Stream, RunsOnTheDriversOwnClock) {
    open("Timed Loopback");
    ASSERT_EQ(dll.Prepare(), 0);
    const Bytes tone = pattern(40 * 128 * 4, 9);  // 40 periods of 128 frames
    Bytes captured(60 * 128 * 4, 0);
    ASSERT_EQ(dll.SetPlayBuffer(tone.data(), int32_t(tone.size()), 0), 0);
    ASSERT_EQ(dll.SetCaptureBuffer(captured.data(), int32_t(captured.size()), 0), 0);
    dll.StartPlayback();
    dll.StartCapture();
    for (int waited = 0; dll.IsCaptureRunning() && waited < 1000; ++waited) Sleep(10);
    EXPECT_EQ(dll.IsPortPlaybackRunning(0), 0);
    EXPECT_EQ(dll.IsCaptureRunning(), 0);
    EXPECT_EQ(dll.Finish(), 0);
    // The tone comes back whole, somewhere after the start of the capture.
    auto at = std::search(captured.begin(), captured.end(), tone.begin(), tone.end());
    EXPECT_NE(at, captured.end());
}

TEST_F(Stream, SetSampleRateReportsWhatTheDriverRunsAt) {
    open("Picky Rates");
    EXPECT_EQ(dll.SetSampleRate(12345.0), -995) << "refused: the driver's code";
    EXPECT_EQ(dll.GetCurrentSampleRate(), 48000.0);
    EXPECT_EQ(dll.SetSampleRate(44100.0), -1000) << "accepted, read back as 44100.5";
    EXPECT_EQ(dll.GetCurrentSampleRate(), 44100.5);
#if TONEGATE_PROFILE == 64
    EXPECT_EQ(dll.GetCurrentSampleRateInt(), 44100);
#endif
    open("Stepped Loopback");
    EXPECT_EQ(dll.SetSampleRate(96000.0), 0);
    EXPECT_EQ(dll.GetCurrentSampleRate(), 96000.0);
}

TEST_F(Stream, FinishWithAFailingStopLeavesTheBuffersButResetsThePorts) {
    open("Failing Stop");
    ASSERT_EQ(dll.Prepare(), 0);
    const Bytes data = pattern(kSpan, 1);
    ASSERT_EQ(dll.SetPlayBuffer(data.data(), kSpan, 0), 0);
    EXPECT_EQ(dll.Finish(), -999);
    EXPECT_EQ(device.callCount("disposeBuffers"), 0);
    EXPECT_EQ(dll.IsPortPlaybackRunning(0), 0);
}

TEST_F(Stream, ADriverThatSwitchesInsideStart) {
    open("Early Start");
    const Bytes data = pattern(kSpan, 5);
    EXPECT_EQ(dll.Prepare(), 0);
    EXPECT_EQ(device.periods(), 1) << "the first period ran before start returned";
    EXPECT_EQ(output(0, 0), Bytes(kSpan, 0));
    ASSERT_EQ(dll.SetPlayBuffer(data.data(), kSpan, 0), 0);
    dll.StartPlayback();
    ASSERT_EQ(device.step(1), 1);
    EXPECT_EQ(output(1, 0), data);
}

TEST_F(Stream, TheDriversScheduledMessagesReachTheLibrary) {
    open("Stepped Messages");
    ASSERT_EQ(dll.Prepare(), 0);
    EXPECT_EQ(dll.GetInputLatency(), 256);
    ASSERT_EQ(device.step(4), 4);
    char sent[512];
    ASSERT_GT(device.messages(sent, sizeof sent), 0);
    EXPECT_STREQ(sent,
                 "resyncRequest(0)=1@0\nresetRequest(0)=1@1\nbufferSizeChange(128)=0@1\n"
                 "overload(0)=0@2\nsampleRateDidChange(44100)@3\n");
    EXPECT_EQ(dll.GetInputLatency(), 256) << "the library's copy, read in Prepare";
    EXPECT_EQ(dll.Finish(), 0);
}

TEST_F(Stream, TheDeviceTimesTheSwitchOnItsDriverThread) {
    open("Stepped Timing");
    ASSERT_EQ(dll.Prepare(), 0);
    const int32_t halves = dll.GetOutputChannelCount() + dll.GetInputChannelCount();
    EXPECT_EQ(device.contend(), halves * kSpan) << "one span of each contended ring";
    ASSERT_EQ(device.step(3), 3);
    int64_t switchNs[4] = {-1, -1, -1, -1}, floorNs[4] = {-1, -1, -1, -1};
    int64_t contendedNs[4] = {-1, -1, -1, -1};
    ASSERT_EQ(device.timings(switchNs, floorNs, 4), 3);
    ASSERT_EQ(device.contendedTimings(contendedNs, 4), 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_GE(switchNs[n], 0) << n;
        EXPECT_GE(floorNs[n], 0) << n;
        EXPECT_GE(contendedNs[n], 0) << n;
    }
    EXPECT_EQ(switchNs[3], -1) << "only the periods timed are copied";
    EXPECT_EQ(contendedNs[3], -1) << "only the periods timed are copied";
    EXPECT_EQ(device.output(0, 0, nullptr, 0), -1) << "no output bytes are kept";
    EXPECT_EQ(dll.Finish(), 0);
}

TEST_F(Stream, LoadFallsBackAndReleaseLeavesNoDriver) {
    open("Stepped Loopback");
    EXPECT_EQ(dll.loadAsioDriver("Broken Factory"), 0);
    EXPECT_EQ(device.liveDevices(), 1) << "the previous driver, loaded again";
    EXPECT_EQ(dll.Initialize(), 0);
    EXPECT_EQ(dll.loadAsioDriver("Refuses Init"), 1);
    EXPECT_EQ(dll.Initialize(), -1000);
    EXPECT_EQ(dll.Initialize(), -1000);
    dll.releaseAsioDriver();
    EXPECT_EQ(device.liveDevices(), 0);
    EXPECT_EQ(dll.Initialize(), -1000);
}

// The library's reclaimer thread ends with the stream: after Finish the library unloads for
// good, with no thread of its own left behind, and loads afresh for the next stream.
TEST(Unload, AfterFinishTheLibraryGoesAndComesBack) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            TonegateDll dll;
            SimDeviceControl device;
            ASSERT_EQ(dll.loadAsioDriver("Stepped Loopback"), 1);
            ASSERT_EQ(dll.Initialize(), 0);
            ASSERT_EQ(dll.Prepare(), 0);
            const Bytes data = pattern(2 * kSpan, 3);
            for (int port = 0; port < 2; ++port)
                ASSERT_EQ(dll.SetPlayBuffer(const_cast<unsigned char*>(data.data()), 2 * kSpan, port), 0);
            dll.StartPlayback();
            ASSERT_EQ(device.step(3), 3);
            EXPECT_EQ(dll.IsPortPlaybackRunning(0), 0);
            Sleep(20);  // the reclaimer takes the played copies
            ASSERT_EQ(dll.SetPlayBuffer(const_cast<unsigned char*>(data.data()), 2 * kSpan, 0), 0);
            EXPECT_EQ(dll.Finish(), 0);
            dll.releaseAsioDriver();
        }
        EXPECT_EQ(GetModuleHandleA("tonegate.dll"), nullptr) << "nothing holds the library";
    }
}

}  // namespace
