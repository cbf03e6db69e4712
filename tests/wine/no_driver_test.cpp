// The real DLL with no driver loaded: every call answers, checks its arguments and changes
// nothing it should not.
#include <gtest/gtest.h>

#include <cstring>

#include "tonegate_dll.h"

namespace {

constexpr int32_t kPorts = TONEGATE_PROFILE;

TEST(NoDriver, LifecycleAnswersNotPresentAndQueriesAreZero) {
    TonegateDll dll;
    ASSERT_TRUE(dll.loaded());
    EXPECT_EQ(dll.Initialize(), -1000);
    EXPECT_EQ(dll.SetSampleRate(48000.0), -1000);
    EXPECT_EQ(dll.Prepare(), -1000);
    EXPECT_EQ(dll.Finish(), -1000);
    EXPECT_EQ(dll.ASIOControlPanel(), -1000);
    EXPECT_EQ(dll.GetInputChannelCount(), 0);
    EXPECT_EQ(dll.GetOutputChannelCount(), 0);
    EXPECT_EQ(dll.GetBufferSizeMin(), 0);
    EXPECT_EQ(dll.GetBufferSizeMax(), 0);
    EXPECT_EQ(dll.GetBufferSizePreferred(), 0);
    EXPECT_EQ(dll.GetCurrentSampleRate(), 0.0);
    EXPECT_EQ(dll.GetInputLatency(), 0);
    EXPECT_EQ(dll.GetOutputLatency(), 0);
#if TONEGATE_PROFILE == 64
    EXPECT_EQ(dll.GetCurrentSampleRateInt(), 0);
#endif
}

TEST(NoDriver, ChannelInfoSaysNone) {
    TonegateDll dll;
    TonegateChannelInfo info;
    std::memset(&info, 0x55, sizeof info);
    info.channel = 3;
    info.isInput = 1;
    EXPECT_EQ(dll.ASIOGetChannelInfo(&info), -1000);
    EXPECT_EQ(info.channel, 3);
    EXPECT_EQ(info.isInput, 1);
    EXPECT_EQ(info.isActive, 0x55555555);
    EXPECT_EQ(info.channelGroup, -1);
    EXPECT_EQ(info.type, 0);
    EXPECT_STREQ(info.name, "None");
    EXPECT_EQ(dll.ASIOGetChannelInfo(nullptr), -998);
}

TEST(NoDriver, DriverListIsEmptyWithoutRegistrations) {
    TonegateDll dll;
    char name[32];
    std::memset(name, 'x', sizeof name);
    dll.releaseAsioDriver();
    EXPECT_EQ(dll.getAsioDriverName(0, nullptr), -5001);
    EXPECT_EQ(dll.loadAsioDriver("No Such Driver"), 0);
    EXPECT_EQ(dll.loadAsioDriver(nullptr), 0);
    EXPECT_EQ(dll.getAsioDriverName(-1, name), -5003);
    EXPECT_EQ(name[0], 'x');
}

TEST(NoDriver, PortArgumentsAreChecked) {
    TonegateDll dll;
    unsigned char bytes[16] = {};
    for (int32_t port : {-1, kPorts, 64, 1 << 30}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(dll.SetPlayBuffer(bytes, sizeof bytes, port), -998);
        EXPECT_EQ(dll.SetCaptureBuffer(bytes, sizeof bytes, port), -998);
        EXPECT_EQ(dll.IsPortPlaybackRunning(port), 0);
        EXPECT_EQ(dll.IsPortCaptureRunning(port), 0);
    }
    EXPECT_EQ(dll.SetPlayBuffer(nullptr, 4, 0), -998);
    EXPECT_EQ(dll.SetCaptureBuffer(nullptr, 4, 0), -998);
    EXPECT_EQ(dll.SetPlayBuffer(bytes, -1, 0), -998);
    // No Prepare yet, so no input sample width: capture cannot be armed.
    EXPECT_EQ(dll.SetCaptureBuffer(bytes, sizeof bytes, 0), -998);
    EXPECT_EQ(dll.IsPortPlaybackRunning(0), 0);
    EXPECT_EQ(dll.IsPortCaptureRunning(0), 0);
}

TEST(NoDriver, PortsHandOverAndStopWithoutADriver) {
    TonegateDll dll;
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(dll.SetPlayBuffer(bytes, sizeof bytes, kPorts - 1), 0);
    EXPECT_EQ(dll.IsPortPlaybackRunning(kPorts - 1), 1);
    dll.StopPlayback();  // not running: changes nothing
    EXPECT_EQ(dll.IsPortPlaybackRunning(kPorts - 1), 1);
    dll.StartPlayback();
    dll.StartCapture();
#if TONEGATE_PROFILE == 64
    EXPECT_EQ(dll.IsPlaybackRunning(), 1);
#endif
    EXPECT_EQ(dll.IsCaptureRunning(), 1);
    dll.StopPlayback();
    dll.StopCapture();
    EXPECT_EQ(dll.IsPortPlaybackRunning(kPorts - 1), 0);
    EXPECT_EQ(dll.IsCaptureRunning(), 0);
#if TONEGATE_PROFILE == 64
    EXPECT_EQ(dll.IsPlaybackRunning(), 0);
#endif
}

TEST(NoDriver, BuildCarriesItsOwnExports) {
    TonegateDll dll;
    const bool full = TONEGATE_PROFILE == 64;
    for (const char* name : {"IsPlaybackRunning", "GetCurrentSampleRateInt", "GetProductNum",
                             "GetProductVersion"})
        EXPECT_EQ(dll.exports(name), full) << name;
    for (const char* name : {"PlayBuff", "CaptureBuff"}) EXPECT_EQ(dll.exports(name), !full) << name;
}

}  // namespace
