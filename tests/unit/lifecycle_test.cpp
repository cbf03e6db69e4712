// Initialize, SetSampleRate, Finish and the queries, against a simulated device.
#include <cmath>

#include "driver_fixture.h"
#include "host/lifecycle.h"
#include "host/prepare.h"

namespace tg::test {
namespace {

class Lifecycle : public DriverFixture {};

TEST_F(Lifecycle, WithoutADriverEverythingIsNotPresent) {
    EXPECT_EQ(initialize(), ASE_NotPresent);
    EXPECT_EQ(setSampleRate(48000), ASE_NotPresent);
    EXPECT_EQ(finish(), ASE_NotPresent);
    EXPECT_EQ(ASIOControlPanel(), ASE_NotPresent);
    EXPECT_EQ(hostState.inputChannelCount, 0);
    EXPECT_EQ(hostState.bufferSizePreferred, 0);
    EXPECT_EQ(hostState.sampleRate, 0.0);
}

TEST_F(Lifecycle, InitializeReadsTheDriversProperties) {
    useDevice({{"Outputs", "6"}, {"Inputs", "4"}, {"BufferSizes", "32,1024,128,32"},
               {"SampleRate", "44100"}});
    EXPECT_EQ(initialize(), ASE_OK);
    EXPECT_EQ(hostState.outputChannelCount, 6);
    EXPECT_EQ(hostState.inputChannelCount, 4);
    EXPECT_EQ(hostState.bufferSizeMin, 32);
    EXPECT_EQ(hostState.bufferSizeMax, 1024);
    EXPECT_EQ(hostState.bufferSizePreferred, 128);
    EXPECT_EQ(hostState.sampleRate, 44100.0);
    EXPECT_TRUE(hostState.outputReadySupported);
    EXPECT_EQ(hostState.inputLatency, 0) << "latencies come from Prepare";
}

TEST_F(Lifecycle, ADriverThatRefusesInitIsNoLongerCurrent) {
    useDevice({{"Faults", "init"}});
    EXPECT_EQ(initialize(), ASE_NotPresent);
    EXPECT_EQ(currentDriver(), nullptr);
    EXPECT_EQ(initialize(), ASE_NotPresent);
    EXPECT_EQ(log()->count(simdevice::Method::init), 1);
}

TEST_F(Lifecycle, AFailingStepKeepsTheLaterFieldsAndReturnsItsCode) {
    struct Case {
        const char* fault;
        int32_t inputs;       // expected after the failure
        int32_t preferred;
        double rate;
    } cases[] = {
        {"getChannels", 9, 111, 12345.0},
        {"getBufferSize", 2, 111, 12345.0},
        {"getSampleRate", 2, 256, 12345.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        hostState = HostState{};
        hostState.inputChannelCount = 9;
        hostState.bufferSizePreferred = 111;
        hostState.sampleRate = 12345.0;
        hostState.outputReadySupported = true;
        useDevice({{"Faults", c.fault}, {"OutputReady", "0"}});
        EXPECT_EQ(initialize(), ASE_HWMalfunction);
        EXPECT_EQ(hostState.inputChannelCount, c.inputs);
        EXPECT_EQ(hostState.bufferSizePreferred, c.preferred);
        EXPECT_EQ(hostState.sampleRate, c.rate);
        EXPECT_TRUE(hostState.outputReadySupported) << "the probe comes last";
        TearDown();
        SetUp();
    }
}

TEST_F(Lifecycle, OutputReadyProbe) {
    useDevice({{"OutputReady", "0"}});
    EXPECT_EQ(initialize(), ASE_OK);
    EXPECT_FALSE(hostState.outputReadySupported);
}

TEST_F(Lifecycle, SetSampleRate) {
    useDevice({{"RateReadBack", "0.5"}});
    ASSERT_EQ(initialize(), ASE_OK);
    EXPECT_EQ(setSampleRate(12345.0), ASE_NoClock) << "the driver's refusal passes through";
    EXPECT_EQ(hostState.sampleRate, 48000.0);
    EXPECT_EQ(setSampleRate(96000.0), ASE_NotPresent) << "read back differently";
    EXPECT_EQ(hostState.sampleRate, 96000.5) << "the driver's actual rate is kept";
    EXPECT_EQ(setSampleRate(std::nan("")), ASE_NoClock);
    TearDown();
    SetUp();

    useDevice();
    ASSERT_EQ(initialize(), ASE_OK);
    EXPECT_EQ(setSampleRate(44100.0), ASE_OK);
    EXPECT_EQ(hostState.sampleRate, 44100.0);
    TearDown();
    SetUp();

    useDevice({{"Faults", "getSampleRate"}});
    EXPECT_EQ(setSampleRate(44100.0), ASE_NotPresent) << "a failed read-back";
}

TEST_F(Lifecycle, ChannelInfoComesFromTheDriver) {
    useDevice({{"Outputs", "3"}, {"OutputTypes", "16,17,18"}});
    ASIOChannelInfo info{};
    info.channel = 1;
    info.isInput = 0;
    EXPECT_EQ(ASIOGetChannelInfo(&info), ASE_OK);
    EXPECT_EQ(info.type, ASIOSTInt24LSB);
    EXPECT_STREQ(info.name, "Output 2");
}

TEST_F(Lifecycle, FinishStopsDisposesAndResetsThePorts) {
    useDevice({{"Clock", "manual"}});
    ASSERT_EQ(initialize(), ASE_OK);
    ASSERT_EQ(prepare(), ASE_OK);
    unsigned char bytes[64] = {};
    ASSERT_EQ(setPlayBuffer(bytes, sizeof bytes, 1), ASE_OK);
    ASSERT_EQ(setPlayBuffer(bytes, sizeof bytes, 5), ASE_OK) << "a port without a channel";
    setRunning(playbackRunning);
    EXPECT_EQ(finish(), ASE_OK);
    EXPECT_FALSE(isRunning(playbackRunning));
    EXPECT_FALSE(portPlaying(1));
    EXPECT_FALSE(portPlaying(5)) << "StopPlayback empties every port of the table";
    EXPECT_EQ(log()->count(simdevice::Method::disposeBuffers), 1);
    EXPECT_EQ(finish(), ASE_InvalidMode) << "a second Finish asks the driver again";
    EXPECT_EQ(log()->count(simdevice::Method::stop), 2);
}

TEST_F(Lifecycle, FinishWhenStopFailsKeepsTheBuffersButResetsThePorts) {
    useDevice({{"Clock", "manual"}, {"Faults", "stop"}});
    ASSERT_EQ(initialize(), ASE_OK);
    ASSERT_EQ(prepare(), ASE_OK);
    unsigned char bytes[64] = {};
    ASSERT_EQ(setPlayBuffer(bytes, sizeof bytes, 0), ASE_OK);
    ASSERT_EQ(setPlayBuffer(bytes, sizeof bytes, 0), ASE_OK);  // a pending copy too
    EXPECT_EQ(finish(), ASE_HWMalfunction);
    EXPECT_EQ(log()->count(simdevice::Method::disposeBuffers), 0);
    EXPECT_FALSE(portPlaying(0));
    EXPECT_EQ(sim::liveHeapBlocks(), 0) << "both copies released by the reset";
}

TEST_F(Lifecycle, FinishResetsOnlyThePortsOfTheLastInitialize) {
    useDevice({{"Clock", "manual"}, {"Outputs", "1"}});
    ASSERT_EQ(initialize(), ASE_OK);
    unsigned char bytes[8] = {};
    ASSERT_EQ(setPlayBuffer(bytes, sizeof bytes, 3), ASE_OK);
    finish();  // nothing was running, so only port 0 is reset
    EXPECT_TRUE(portPlaying(3));
    hostState.outputChannelCount = 1000;  // more channels than ports: the table ends first
    hostState.inputChannelCount = -4;
    finish();
    EXPECT_FALSE(portPlaying(3));
}

}  // namespace
}  // namespace tg::test
