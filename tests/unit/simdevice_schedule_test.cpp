// What the simulated device sends the host on its schedule: messages, changed latencies and a
// changed rate, each at the start of its period, on either clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "simdevice_host.h"

namespace tg::simdevice {
namespace {

using test::Host;

// Runs the device until `periods` switches happened: stepped, or on its own in real time.
void run(Host& host, bool manual, size_t periods) {
    if (manual) {
        // A fatal assertion leaves only this helper, not the test that called it, so the caller
        // carries on after a failure here.
        ASSERT_EQ(lastCreated()->step(int(periods)), int(periods));
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host.switchCount() < periods && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The timer may have run further than asked by now, so callers can rely on at least `periods`
    // switches, not on an exact number.
    ASSERT_GE(host.switchCount(), periods);
}

TEST(SimDeviceSchedule, MessagesLatenciesAndRateArriveAtTheStartOfTheirPeriod) {
    for (const bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual clock" : "timer clock");
        Host host;
        host.frames = 64;
        // An unusual answer, so that the "=7" in the device's log below can only have come from
        // this host.
        host.messageAnswer = 7;
        ASSERT_TRUE(host.create({{"Clock", manual ? "manual" : "timer"},
                                 {"BufferSizes", "64,2048,64,-1"},
                                 {"Messages",
                                  "latenciesChanged@1,resetRequest@3,bufferSizeChange:128@3,"
                                  "overload@2,selectorSupported:resyncRequest@0"},
                                 {"LatenciesAfter", "1:0,512"},
                                 {"RateAfter", "2:44100"}}));
        int32_t in = -1, out = -1;
        ASSERT_EQ(host.device->getLatencies(&in, &out), ASE_OK);
        EXPECT_EQ(in, 256);
        EXPECT_EQ(out, 256);
        ASSERT_EQ(host.prepare(), ASE_OK);
        run(host, manual, 5);
        // The checks below read the host's vectors without its lock, so the timer's thread must
        // have stopped switching first.
        ASSERT_EQ(host.device->stop(), ASE_OK);

        ASSERT_EQ(host.messages.size(), 5u);
        // With one switch a period, a message sent at the start of period n has n switches before
        // it. Order follows the period and not the list: overload@2 is configured after two
        // entries for period 3 yet arrives before them, while those two keep their listed order.
        const Host::Message expected[] = {{kAsioSelectorSupported, kAsioResyncRequest, 0},
                                          {kAsioLatenciesChanged, 0, 1},
                                          {kAsioOverload, 0, 2},
                                          {kAsioResetRequest, 0, 3},
                                          {kAsioBufferSizeChange, 128, 3}};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(host.messages[i].selector, expected[i].selector) << i;
            EXPECT_EQ(host.messages[i].value, expected[i].value) << i;
            EXPECT_EQ(host.messages[i].switchesBefore, expected[i].switchesBefore) << i;
        }
        ASSERT_EQ(host.device->getLatencies(&in, &out), ASE_OK);
        EXPECT_EQ(in, 0);
        EXPECT_EQ(out, 512);

        ASSERT_EQ(host.rateChanges.size(), 1u);
        EXPECT_EQ(host.rateChanges[0].first, 44100);
        EXPECT_EQ(host.rateChanges[0].second, 2u);
        // The rate is known here because the host accepts time info; a plain bufferSwitch would
        // record 0.
        EXPECT_EQ(host.switches[1].sampleRate, 48000);
        EXPECT_EQ(host.switches[2].sampleRate, 44100) << "the switch of the period runs at it";
        double rate = 0;
        ASSERT_EQ(host.device->getSampleRate(&rate), ASE_OK);
        EXPECT_EQ(rate, 44100);

        // Each entry reads name(value)=answer@period, and the rate change has no answer because
        // its callback returns nothing. In period 2 it goes out before the overload message.
        EXPECT_EQ(lastLog()->sent(),
                  (std::vector<std::string>{
                      "selectorSupported(5)=7@0", "latenciesChanged(0)=7@1",
                      "sampleRateDidChange(44100)@2", "overload(0)=7@2", "resetRequest(0)=7@3",
                      "bufferSizeChange(128)=7@3"}));
        EXPECT_EQ(lastLog()->count(Method::sampleRateDidChange), 1);
        // The host answers the two time-info questions without storing them, so the device counts
        // 7 calls where host.messages has 5.
        EXPECT_EQ(lastLog()->count(Method::asioMessage), 5 + 2) << "and the time-info questions";
    }
}

TEST(SimDeviceSchedule, PeriodsCountOverTheDevicesLifeAcrossRestarts) {
    Host host;
    ASSERT_TRUE(host.create(
        {{"Clock", "manual"}, {"Messages", "resetRequest@2"}, {"LatenciesAfter", "3:1,2"}}));
    ASSERT_EQ(host.prepare(), ASE_OK);
    ASSERT_EQ(lastCreated()->step(1), 1);
    ASSERT_EQ(host.device->stop(), ASE_OK);
    ASSERT_EQ(host.device->start(), ASE_OK);
    // This is period 1 although it is the first after the restart. Counting anew for each run
    // would make it period 0, and the step after it would not yet send the message.
    ASSERT_EQ(lastCreated()->step(1), 1);
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(lastCreated()->step(1), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].switchesBefore, 2u);
    int32_t in = 0, out = 0;
    host.device->getLatencies(&in, &out);
    EXPECT_EQ(in, 256) << "period 3 has not begun";
    ASSERT_EQ(lastCreated()->step(1), 1);
    host.device->getLatencies(&in, &out);
    EXPECT_EQ(in, 1);
    EXPECT_EQ(out, 2);

    // A new stream does not send it again.
    ASSERT_EQ(host.device->stop(), ASE_OK);
    ASSERT_EQ(host.device->disposeBuffers(), ASE_OK);
    ASSERT_EQ(host.prepare(), ASE_OK);
    // These are periods 4 to 7. Had the count begun again with the new stream, they would be 0 to
    // 3 and the message for period 2 would be sent a second time.
    ASSERT_EQ(lastCreated()->step(4), 4);
    EXPECT_EQ(host.messages.size(), 1u);
    host.device->stop();
}

}  // namespace
}  // namespace tg::simdevice
