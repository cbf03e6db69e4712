// What the driver said, as the application polls it: events from the message handler and the
// rate notification, the switch count, and the latencies read again.
#include <gtest/gtest.h>

#include "host/asio_host.h"
#include "host/driver_callbacks.h"
#include "host/driver_events.h"
#include "host/host_state.h"
#include "host/lifecycle.h"
#include "host/prepare.h"
#include "platform/sim/machine.h"
#include "rogue_driver.h"
#include "stream/ports.h"
#include "stream/switch_gate.h"

namespace tg::test {
namespace {

class DriverEvents : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        hostState = HostState{};
        takeDriverEvents();
    }
    void TearDown() override { setCurrentDriver(nullptr); }
};

TEST_F(DriverEvents, EachMessageSetsItsBitUntilTheNextPoll) {
    struct Case {
        int32_t selector;
        int32_t event;  // 0: none
    } cases[] = {
        {kAsioResetRequest, kEventResetRequest},
        {kAsioResyncRequest, kEventResyncRequest},
        {kAsioLatenciesChanged, kEventLatenciesChanged},
        {kAsioBufferSizeChange, kEventBufferSizeChange},
        {kAsioOverload, kEventOverload},
        {kAsioSelectorSupported, 0},  // asking what is supported is not the request
        {kAsioEngineVersion, 0},
        {kAsioSupportsTimeInfo, 0},
        {kAsioMMCCommand, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        asioMessage(c.selector, kAsioResetRequest, nullptr, nullptr);
        EXPECT_EQ(takeDriverEvents(), c.event);
        EXPECT_EQ(takeDriverEvents(), 0) << "a poll clears what it returned";
    }
    asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
    asioMessage(kAsioLatenciesChanged, 0, nullptr, nullptr);
    asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
    EXPECT_EQ(takeDriverEvents(), kEventResetRequest | kEventLatenciesChanged);
}

TEST_F(DriverEvents, ARateNotificationIsKeptBesideTheRateThatWasRead) {
    hostState.sampleRate = 44100;
    sampleRateDidChange(96000);
    EXPECT_EQ(takeDriverEvents(), kEventSampleRateChanged);
    EXPECT_EQ(reportedSampleRate(), 96000.0);
    EXPECT_EQ(hostState.sampleRate, 44100.0) << "GetCurrentSampleRate still answers the read rate";
}

TEST_F(DriverEvents, SwitchesAreCountedFromPrepareOnAndNotOutsideAStream) {
    RogueDriver driver;
    setCurrentDriver(&driver);
    ASSERT_EQ(initialize(), ASE_OK);
    ASSERT_EQ(prepare(), ASE_OK);
    EXPECT_EQ(switchCount(), 0);
    for (int n = 0; n < 5; ++n) driver.switchNow(n & 1);
    EXPECT_EQ(switchCount(), 5);
    EXPECT_EQ(takeDriverEvents(), 0);
    ASSERT_EQ(finish(), ASE_OK);
    driver.switchNow(0);  // after Finish: not counted, but noted
    EXPECT_EQ(switchCount(), 5);
    EXPECT_EQ(takeDriverEvents(), kEventSwitchWithoutStream);
    ASSERT_EQ(prepare(), ASE_OK);
    EXPECT_EQ(switchCount(), 0) << "a new stream counts from zero";
    driver.switchNow(0);
    EXPECT_EQ(switchCount(), 1);
    EXPECT_EQ(finish(), ASE_OK);
}

TEST_F(DriverEvents, RefreshLatenciesReadsTheDriversNewFigures) {
    RogueDriver driver;
    driver.frames = 64;
    setCurrentDriver(&driver);
    ASSERT_EQ(initialize(), ASE_OK);
    ASSERT_EQ(prepare(), ASE_OK);
    EXPECT_EQ(hostState.outputLatency, 64);
    driver.latencies = {300, 500};
    EXPECT_EQ(hostState.outputLatency, 64) << "nothing changes by itself";
    EXPECT_EQ(refreshLatencies(), ASE_OK);
    EXPECT_EQ(hostState.inputLatency, 300);
    EXPECT_EQ(hostState.outputLatency, 500);
    driver.latencyResult = ASE_HWMalfunction;
    driver.latencies = {1, 1};
    EXPECT_EQ(refreshLatencies(), ASE_HWMalfunction);
    EXPECT_EQ(hostState.outputLatency, 500);
    setCurrentDriver(nullptr);
    EXPECT_EQ(refreshLatencies(), ASE_NotPresent);
    EXPECT_EQ(hostState.outputLatency, 500);
    setCurrentDriver(&driver);
    EXPECT_EQ(finish(), ASE_OK);
}

}  // namespace
}  // namespace tg::test
