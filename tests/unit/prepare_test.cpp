// Prepare against a simulated device: the entry list, widths, latencies, failure paths, the
// message handler, and drivers that call back early.
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "host/channel_map.h"
#include "host/driver_events.h"
#include "host/driver_callbacks.h"
#include "host/lifecycle.h"
#include "host/prepare.h"
#include "stream/buffer_switch.h"

namespace tg::test {
namespace {

class Prepare : public DriverFixture {
protected:
    void prepared(const simdevice::Values& values) {
        useDevice(values);
        ASSERT_EQ(initialize(), ASE_OK);
    }
    std::vector<std::string> callsNamed(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : log()->calls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
};

// A driver that knows its latencies only once it runs: Prepare asks again after a successful
// start, keeps what the driver answers, and notes a change as the driver's notice would.
TEST_F(Prepare, LatenciesAreReadAgainOnceTheDriverRuns) {
    struct Case {
        const char* name;
        simdevice::Values values;
        int32_t input, output;
        bool changed;
        size_t reads;
    };
    const Case cases[] = {
        {"known from the start", {}, 256, 256, false, 2},
        {"0 until start", {{"LatenciesUntilStart", "0,0"}}, 256, 256, true, 2},
        {"input only until start", {{"LatenciesUntilStart", "256,0"}, {"Latencies", "256,512"}},
         256, 512, true, 2},
        {"the second reading fails", {{"LatenciesUntilStart", "0,0"}, {"Faults", "getLatencies"}},
         -7, -7, false, 2},
        {"the start fails", {{"LatenciesUntilStart", "0,0"}, {"Faults", "start"}}, 0, 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepared(c.values);
        hostState.inputLatency = hostState.outputLatency = -7;
        takeDriverEvents();
        prepare();
        EXPECT_EQ(hostState.inputLatency, c.input);
        EXPECT_EQ(hostState.outputLatency, c.output);
        EXPECT_EQ((takeDriverEvents() & kEventLatenciesChanged) != 0, c.changed);
        EXPECT_EQ(callsNamed("getLatencies").size(), c.reads);
        finish();
        setCurrentDriver(nullptr);
        driver_->Release();
        driver_ = nullptr;
    }
}

TEST_F(Prepare, MapsOutputsThenInputsAndStartsTheDriver) {
    prepared({{"Clock", "manual"}, {"Latencies", "100,200"}});
    EXPECT_EQ(prepare(), ASE_OK);
    EXPECT_EQ(channelMap.outputCount, 2);
    EXPECT_EQ(channelMap.inputCount, 2);
    const int isInput[] = {0, 0, 1, 1}, channel[] = {0, 1, 0, 1};
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(channelMap.bufferList[e].isInput, isInput[e]);
        EXPECT_EQ(channelMap.bufferList[e].channelNum, channel[e]);
        EXPECT_NE(channelMap.bufferList[e].buffers[0], nullptr);
        EXPECT_EQ(channelMap.channelList[e].channel, channel[e]);
        EXPECT_EQ(channelMap.channelList[e].isInput, isInput[e]);
    }
    EXPECT_EQ(hostState.outputSampleBytes, 4);
    EXPECT_EQ(hostState.inputSampleBytes, 4);
    EXPECT_EQ(hostState.inputLatency, 100);
    EXPECT_EQ(hostState.outputLatency, 200);
    // The driver is asked in this order: buffers, each channel, latencies, start, and the
    // latencies once more.
    std::vector<std::string> order;
    for (const std::string& c : log()->calls())
        if (c.rfind("createBuffers", 0) == 0 || c.rfind("getChannelInfo", 0) == 0 ||
            c.rfind("getLatencies", 0) == 0 || c.rfind("start", 0) == 0)
            order.push_back(c.substr(0, c.find('(')));
    EXPECT_EQ(order, (std::vector<std::string>{"createBuffers", "getChannelInfo", "getChannelInfo",
                                               "getChannelInfo", "getChannelInfo", "getLatencies",
                                               "start", "getLatencies"}));
    EXPECT_EQ(callbacks.bufferSwitch, &bufferSwitch);
    EXPECT_EQ(callbacks.bufferSwitchTimeInfo, &bufferSwitchTimeInfo);
    EXPECT_EQ(callbacks.asioMessage, &asioMessage);
    EXPECT_EQ(callbacks.sampleRateDidChange, &sampleRateDidChange);
}

TEST_F(Prepare, WidthsPerDirectionFromTheLastChannelThatHasOne) {
    struct Case {
        const char* outputTypes;
        const char* inputTypes;
        int32_t outBytes, inBytes;
    } cases[] = {
        {"18", "17", 4, 3},
        {"16,20", "0", 8, 2},
        {"19", "32", 4, 0},        // a type without a width leaves the direction at 0
        {"20,40", "1,33", 8, 3},   // the last channel's type has none: the earlier one counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputTypes);
        prepared({{"Clock", "manual"}, {"OutputTypes", c.outputTypes}, {"InputTypes", c.inputTypes}});
        EXPECT_EQ(prepare(), ASE_OK);
        EXPECT_EQ(hostState.outputSampleBytes, c.outBytes);
        EXPECT_EQ(hostState.inputSampleBytes, c.inBytes);
        TearDown();
        SetUp();
    }
}

TEST_F(Prepare, NoChannels) {
    prepared({{"Clock", "manual"}, {"Outputs", "0"}, {"Inputs", "0"}, {"Latencies", "7,9"}});
    EXPECT_EQ(prepare(), ASE_OK);
    EXPECT_EQ(callsNamed("createBuffers").size(), 1u);
    EXPECT_EQ(hostState.inputLatency, 7) << "an empty list still reads the latencies";
}

TEST_F(Prepare, FailingChannelQueries) {
    // Entry 3 (input 1) is the last: its failure leaves the latencies unread until the start.
    prepared({{"Clock", "manual"}, {"InputTypes", "17"}, {"Faults", "channelInfo:3"}});
    hostState.inputLatency = hostState.outputLatency = 55;
    EXPECT_EQ(prepare(), ASE_OK);
    EXPECT_EQ(hostState.outputSampleBytes, 4);
    EXPECT_EQ(hostState.inputSampleBytes, 3) << "from input 0";
    EXPECT_EQ(hostState.inputLatency, 256) << "read once the driver runs";
    EXPECT_EQ(hostState.outputLatency, 256);
}

TEST_F(Prepare, FailedCreateBuffersStillStarts) {
    prepared({{"Clock", "manual"}, {"Faults", "createBuffers"}});
    hostState.outputSampleBytes = 2;
    EXPECT_EQ(prepare(), ASE_InvalidMode) << "the driver's answer to start";
    EXPECT_EQ(hostState.outputSampleBytes, 2);
    EXPECT_EQ(log()->count(simdevice::Method::getChannelInfo), 0);
    EXPECT_EQ(log()->count(simdevice::Method::start), 1);
}

TEST_F(Prepare, WithoutADriver) {
    hostState.outputChannelCount = 2;
    hostState.inputChannelCount = 1;
    unsigned char bytes[4] = {};
    ASSERT_EQ(setPlayBuffer(bytes, 4, 1), ASE_OK);
    ASSERT_EQ(setPlayBuffer(bytes, 4, 2), ASE_OK);
    setRunning(playbackRunning);
    EXPECT_EQ(prepare(), ASE_NotPresent);
    EXPECT_EQ(prepare(), ASE_NotPresent);
    EXPECT_FALSE(isRunning(playbackRunning));
    EXPECT_FALSE(portPlaying(1));
    EXPECT_TRUE(portPlaying(2)) << "a port at or above the channel count keeps its state";
    EXPECT_EQ(channelMap.bufferList[0].buffers[0], nullptr);
}

TEST_F(Prepare, MoreChannelsThanPortsMapsTheFirstOfEachDirection) {
    const std::string many = std::to_string(kPortsPerDirection + 6);
    prepared({{"Clock", "manual"}, {"Outputs", many}, {"Inputs", many}});
    EXPECT_EQ(prepare(), ASE_OK);
    EXPECT_EQ(channelMap.outputCount, kPortsPerDirection);
    EXPECT_EQ(channelMap.inputCount, kPortsPerDirection);
    EXPECT_EQ(channelMap.bufferList[kPortsPerDirection].isInput, 1);
    EXPECT_EQ(channelMap.bufferList[2 * kPortsPerDirection - 1].channelNum,
              kPortsPerDirection - 1);
}

TEST_F(Prepare, DriversThatSwitchEarlyNeverGetAWriteThroughAMissingHalf) {
    for (const char* when : {"createBuffers", "start"}) {
        SCOPED_TRACE(when);
        prepared({{"Clock", "manual"}, {"EarlySwitch", when}});
        EXPECT_EQ(prepare(), ASE_OK);
        EXPECT_EQ(device()->step(2), 2);
        EXPECT_EQ(finish(), ASE_OK);
        TearDown();
        SetUp();
    }
    prepared({{"Clock", "manual"}, {"EarlySwitch", "afterFailedCreate"}, {"Faults", "createBuffers"}});
    unsigned char bytes[16] = {};
    hostState.outputSampleBytes = 4;  // from an earlier Prepare; a failed one keeps it
    EXPECT_EQ(prepare(), ASE_OK);
    ASSERT_EQ(setPlayBuffer(bytes, sizeof bytes, 0), ASE_OK);
    setRunning(playbackRunning);
    EXPECT_EQ(device()->step(3), 3);
    EXPECT_FALSE(portPlaying(0)) << "with no halves the port still moves on";
}

TEST_F(Prepare, MessageHandlerAnswers) {
    struct Case {
        int32_t selector, value, answer;
    } cases[] = {
        {kAsioSelectorSupported, kAsioEngineVersion, 1},
        {kAsioSelectorSupported, kAsioResetRequest, 1},
        {kAsioSelectorSupported, kAsioBufferSizeChange, 0},
        {kAsioSelectorSupported, kAsioResyncRequest, 1},
        {kAsioSelectorSupported, kAsioLatenciesChanged, 1},
        {kAsioSelectorSupported, kAsioSupportsTimeInfo, 1},
        {kAsioSelectorSupported, kAsioSupportsTimeCode, 1},
        {kAsioSelectorSupported, kAsioMMCCommand, 0},
        {kAsioSelectorSupported, kAsioSupportsInputMonitor, 1},
        {kAsioSelectorSupported, kAsioOverload, 0},
        {kAsioEngineVersion, 0, 2},
        {kAsioResetRequest, 0, 1},
        {kAsioBufferSizeChange, 512, 0},
        {kAsioResyncRequest, 0, 1},
        {kAsioLatenciesChanged, 0, 1},
        {kAsioSupportsTimeInfo, 0, 1},
        {kAsioSupportsTimeCode, 0, 0},
        {kAsioMMCCommand, 0, 0},
        {kAsioSupportsInputMonitor, 0, 0},
        {0, 0, 0},
        {-1, 7, 0},
    };
    double opt = 0;
    for (const Case& c : cases)
        EXPECT_EQ(asioMessage(c.selector, c.value, nullptr, &opt), c.answer)
            << c.selector << "/" << c.value;
    hostState.sampleRate = 44100;
    sampleRateDidChange(96000);
    EXPECT_EQ(hostState.sampleRate, 44100.0);
}

}  // namespace
}  // namespace tg::test
