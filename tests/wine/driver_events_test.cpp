// The real DLL hears what the driver says: each scheduled message and the rate notification as
// an event bit, the latencies read again (also by Prepare once the driver runs), and the switch
// count as the stream's progress.
#include <gtest/gtest.h>

#include "simdevice_control.h"
#include "tonegate_dll.h"

namespace {

TEST(DriverEvents, EachMessageOfTheDriverIsPolledOnce) {
    TonegateDll dll;
    SimDeviceControl device;
    ASSERT_TRUE(dll.loaded());
    // resyncRequest@0, resetRequest@1, bufferSizeChange:128@1, overload@2,
    // latencies 0,512 from period 2, rate 44100 in period 3.
    ASSERT_EQ(dll.loadAsioDriver("Stepped Messages"), 1);
    ASSERT_EQ(dll.Initialize(), 0);
    ASSERT_EQ(dll.Prepare(), 0);
    EXPECT_EQ(dll.GetDriverEvents(), 0);
    EXPECT_EQ(dll.GetSwitchCount(), 0);
    const struct {
        int32_t events;
    } periods[] = {
        {TONEGATE_EVENT_RESYNC_REQUEST},
        {TONEGATE_EVENT_RESET_REQUEST | TONEGATE_EVENT_BUFFER_SIZE_CHANGE},
        {TONEGATE_EVENT_OVERLOAD},
        {TONEGATE_EVENT_SAMPLE_RATE_CHANGED},
    };
    int64_t count = 0;
    for (const auto& p : periods) {
        SCOPED_TRACE(count);
        ASSERT_EQ(device.step(1), 1);
        EXPECT_EQ(dll.GetDriverEvents(), p.events);
        EXPECT_EQ(dll.GetSwitchCount(), ++count);
    }
    EXPECT_EQ(dll.GetDriverReportedSampleRate(), 44100.0);
    EXPECT_EQ(dll.GetCurrentSampleRate(), 48000.0) << "the rate Initialize read stays";
    EXPECT_EQ(dll.GetOutputLatency(), 256);
    EXPECT_EQ(dll.RefreshLatencies(), 0);
    EXPECT_EQ(dll.GetInputLatency(), 0);
    EXPECT_EQ(dll.GetOutputLatency(), 512);
    EXPECT_EQ(dll.Finish(), 0);
    ASSERT_EQ(dll.Prepare(), 0);
    EXPECT_EQ(dll.GetSwitchCount(), 0) << "counted from the last Prepare";
    EXPECT_EQ(dll.Finish(), 0);
}

// A driver that answers its output latency only once it runs: Prepare has the figure it
// reports after the start, and says that it changed.
TEST(DriverEvents, PrepareReadsTheLatenciesAgainOnceTheDriverRuns) {
    TonegateDll dll;
    SimDeviceControl device;
    ASSERT_TRUE(dll.loaded());
    ASSERT_EQ(dll.loadAsioDriver("Latencies At Start"), 1);
    ASSERT_EQ(dll.Initialize(), 0);
    dll.GetDriverEvents();
    ASSERT_EQ(dll.Prepare(), 0);
    EXPECT_EQ(dll.GetInputLatency(), 256);
    EXPECT_EQ(dll.GetOutputLatency(), 512);
    EXPECT_EQ(dll.GetDriverEvents(), TONEGATE_EVENT_LATENCIES_CHANGED);
    EXPECT_EQ(dll.Finish(), 0);
}

}  // namespace
