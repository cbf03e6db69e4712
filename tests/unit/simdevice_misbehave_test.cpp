// The simulated device's driver thread misbehaving on demand (Misbehave), and the early switch
// from inside createBuffers once the halves exist, with types that change between calls.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "simdevice_host.h"

namespace tg::simdevice {
namespace {

using test::Host;

// Waits up to a few seconds for `done`; false when it never came.
template <class F>
bool eventually(F done) {
    // Polls about once a millisecond on the test's own thread while the driver thread runs, so
    // `done` should read only what may be read concurrently, such as the atomic `returned` or
    // `blocked()`. A condition that already holds returns at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(SimDeviceMisbehave, ASecondSwitchBeginsInsideTheFirst) {
    struct Case {
        const char* misbehave;
        bool sameThread;
        int depth;  // of the second switch on its thread
    } cases[] = {{"reenter@1", true, 2}, {"twoThreads@1", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.misbehave);
        Host host;
        // The extra switch comes while the host is in outputReady. onSwitchIn has by then stored
        // its record and released its non-recursive mutex, which the second switch must take
        // again, on the same thread for reenter.
        host.outputReadyInSwitch = true;
        ASSERT_TRUE(host.create({{"Clock", "manual"}, {"Misbehave", c.misbehave}}));
        ASSERT_EQ(host.prepare(), ASE_OK);
        ASSERT_EQ(lastCreated()->step(3), 3);
        ASSERT_EQ(host.switchCount(), 5u) << "period 0 alone, periods 1 and 2 twice";
        EXPECT_EQ(host.switches[0].inFlight, 1);
        // Records 1 and 2 belong to period 1, records 3 and 4 to period 2. The outer switch comes
        // first in each pair because it stores its record before calling outputReady.
        for (size_t outer : {1u, 3u}) {
            const Host::Switch& first = host.switches[outer];
            const Host::Switch& second = host.switches[outer + 1];
            EXPECT_EQ(first.depth, 1);
            EXPECT_EQ(second.index, first.index) << "the same half again";
            EXPECT_EQ(second.inFlight, 2) << "while the first is in progress";
            // Depth is counted per thread and inFlight over all threads: reenter gives depth 2
            // with 2 in flight, twoThreads depth 1 with 2 in flight.
            EXPECT_EQ(second.depth, c.depth);
            EXPECT_EQ(second.thread == first.thread, c.sameThread);
        }
        EXPECT_EQ(lastLog()->periods(), 3);
        host.device->stop();
    }

    // They act from inside outputReady: a host that never calls it sees one switch a period.
    Host host;
    ASSERT_TRUE(host.create({{"Clock", "manual"}, {"Misbehave", "reenter,twoThreads"}}));
    ASSERT_EQ(host.prepare(), ASE_OK);
    ASSERT_EQ(lastCreated()->step(2), 2);
    EXPECT_EQ(host.switchCount(), 2u);
    host.device->stop();
}

TEST(SimDeviceMisbehave, BlockUntilStopHoldsTheSwitchUntilStopIsCalled) {
    for (const bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual clock" : "timer clock");
        // Host::current is a single static pointer that the destructor clears, so one Host must be
        // gone before the next is constructed; the loop body's scope sees to that.
        Host host;
        host.outputReadyInSwitch = true;
        host.frames = 64;
        ASSERT_TRUE(host.create({{"Clock", manual ? "manual" : "timer"},
                                 {"BufferSizes", "64,2048,64,-1"},
                                 {"Misbehave", "blockUntilStop@1"}}));
        ASSERT_EQ(host.prepare(), ASE_OK);
        DeviceRef device = lastCreated();
        if (manual) {
            // Period 0 lies before the @1 and completes. The next call asks for two periods, but
            // period 1 holds, so it returns with none completed.
            ASSERT_EQ(device->step(1), 1);
            EXPECT_EQ(device->step(2), 0) << "a held period ends the wait";
        }
        ASSERT_TRUE(eventually([&] { return device->blocked(); }));
        EXPECT_EQ(host.switchCount(), 2u);
        // A switch is recorded before outputReady and counted in `returned` after it, so two
        // recorded and one returned places the second inside the call.
        EXPECT_EQ(host.returned, 1) << "the second switch is still inside outputReady";
        // The helper replaces host.entries before it asks the device, even when the call is
        // refused. The held switch has finished with the list by then, and prepare() below fills
        // it anew.
        EXPECT_EQ(host.createBuffers(2, 2), ASE_InvalidMode);

        ASSERT_EQ(host.device->stop(), ASE_OK);
        EXPECT_FALSE(device->blocked());
        EXPECT_EQ(host.returned, 2) << "stop waited for the held switch";
        EXPECT_EQ(host.switchCount(), 2u);
        EXPECT_EQ(host.device->disposeBuffers(), ASE_OK);

        // Every period from 1 on holds, in every run.
        ASSERT_EQ(host.prepare(), ASE_OK);
        if (manual) {
            // Periods are numbered over the device's life: 0 and 1 are used up, so this run begins
            // with period 2 and holds at once.
            EXPECT_EQ(device->step(1), 0);
        }
        ASSERT_TRUE(eventually([&] { return device->blocked(); }));
        EXPECT_EQ(device->unblock(), true) << "the test may release it too";
        // The count reaches 3 with period 0, the switch that stop released and this one. It cannot
        // run past 3 on the timer clock, because the following period holds as well until stop.
        ASSERT_TRUE(eventually([&] { return host.returned == 3; }));
        ASSERT_EQ(host.device->stop(), ASE_OK);
    }
}

TEST(SimDeviceMisbehave, StuckOutlivesStopUntilReleased) {
    Host host;
    host.outputReadyInSwitch = true;
    ASSERT_TRUE(host.create({{"Clock", "manual"}, {"Misbehave", "stuck@1"}}));
    ASSERT_EQ(host.prepare(), ASE_OK);
    DeviceRef device = lastCreated();
    ASSERT_EQ(device->step(1), 1);
    EXPECT_FALSE(device->blocked());
    // Nothing is held yet, so there is nothing to release and the answer is false.
    EXPECT_FALSE(device->unblock());
    EXPECT_EQ(device->step(1), 0);
    ASSERT_TRUE(device->blocked());

    EXPECT_EQ(host.device->stop(), ASE_OK) << "returns with the thread still held";
    EXPECT_TRUE(device->blocked());
    EXPECT_EQ(host.returned, 1);
    // While the thread is still inside a switch, the device refuses to dispose, create or start;
    // all of that has to wait until the switch has returned.
    EXPECT_EQ(host.device->disposeBuffers(), ASE_HWMalfunction);
    EXPECT_EQ(host.createBuffers(2, 2), ASE_HWMalfunction);
    EXPECT_EQ(host.device->start(), ASE_HWMalfunction);
    char message[124];
    host.device->getErrorMessage(message);
    EXPECT_NE(std::string(message).find("stuck"), std::string::npos) << message;

    EXPECT_TRUE(device->unblock());
    ASSERT_TRUE(eventually([&] { return host.returned == 2; }));
    EXPECT_EQ(host.device->disposeBuffers(), ASE_OK);
    EXPECT_EQ(lastLog()->periods(), 2);

    // Stuck again in the next run, and released by the device's destruction.
    ASSERT_EQ(host.prepare(), ASE_OK);
    EXPECT_EQ(device->step(1), 0);
    EXPECT_TRUE(device->blocked());
    // The test's own reference has to go first, or the Release below would not be the one that
    // destroys the device.
    device.reset();
    auto log = lastLog();
    host.device->Release();
    // Cleared because ~Host releases any device it still holds, which would be a second Release.
    host.device = nullptr;
    EXPECT_TRUE(log->destroyed());
    // Read without waiting: the held switch must have returned by the time Release does.
    EXPECT_EQ(host.returned, 3);
}

TEST(SimDeviceMisbehave, IgnoreStopKeepsSwitchingAfterStopAndDispose) {
    Host host;
    ASSERT_TRUE(host.create({{"Clock", "manual"}, {"Misbehave", "ignoreStop"}}));
    ASSERT_EQ(host.prepare(), ASE_OK);
    DeviceRef device = lastCreated();
    ASSERT_EQ(device->step(2), 2);
    ASSERT_EQ(host.device->stop(), ASE_OK);
    ASSERT_EQ(device->step(1), 1) << "stopped, but the thread goes on";
    // Called on the device directly, so host.entries keeps its pointers to the disposed halves and
    // the next two switches go on filling them.
    ASSERT_EQ(host.device->disposeBuffers(), ASE_OK);
    ASSERT_EQ(device->step(2), 2);
    ASSERT_EQ(host.switchCount(), 5u);
    // The index goes on alternating through stop and disposal: period 3 has half 1, period 4 has
    // half 0.
    EXPECT_EQ(host.switches[3].index, 1);
    EXPECT_EQ(host.switches[4].index, 0);
    const auto& log = *lastLog();
    EXPECT_EQ(log.periods(), 5);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(log.output(2, 0, &bytes));
    EXPECT_FALSE(log.output(3, 0, &bytes)) << "the device leaves disposed halves alone";

    // The host wrote both halves of its two outputs after disposal; nothing past a half.
    device->checkMemory();
    // Two outputs times two halves make 4. The input halves are only read, so they add nothing.
    EXPECT_EQ(log.disposedWrites(), 4);
    EXPECT_EQ(log.guardDamage(), 0);
    device->checkMemory();
    EXPECT_EQ(log.disposedWrites(), 4) << "each half counts once";

    // A new stream over a thread that never stopped.
    ASSERT_EQ(host.prepare(), ASE_OK);
    ASSERT_EQ(device->step(1), 1);
    // Index and position start again with the new stream, while the log's period number runs on:
    // this is period 5, which would have had half 1 had the alternation continued.
    EXPECT_EQ(host.switches.back().index, 0);
    EXPECT_EQ(host.switches.back().position, 0);
    EXPECT_TRUE(log.output(5, 0, &bytes));
}

TEST(SimDeviceMisbehave, SwitchInsideCreateBuffersOnceTheHalvesExist) {
    Host host;
    ASSERT_TRUE(host.create({{"Clock", "manual"},
                             {"EarlySwitch", "createBuffersFilled"},
                             {"OutputTypes", "18"},
                             {"OutputTypesAfter", "1:16"}}));
    auto outputType = [&] {
        // The zeros ask for channel 0 with isInput 0, that is output 0; the device fills in the
        // type.
        ASIOChannelInfo info{0, 0, 0, 0, 0, {}};
        host.device->getChannelInfo(&info);
        return info.type;
    };
    ASSERT_EQ(host.createBuffers(2, 2), ASE_OK);
    ASSERT_EQ(host.switchCount(), 1u);
    // The device had already written the half pointers into the host's list when it switched,
    // before createBuffers returned.
    EXPECT_TRUE(host.switches[0].haveBuffers);
    EXPECT_EQ(host.switches[0].index, 0);
    EXPECT_EQ(lastLog()->periods(), 0) << "not a period";
    EXPECT_EQ(outputType(), ASIOSTInt32LSB);
    lastCreated()->checkMemory();
    EXPECT_EQ(lastLog()->guardDamage(), 0);

    // The second createBuffers has Int16 outputs; a host still writing Int32 spans into the
    // halves that this switch hands it writes past both output halves of index 0, on into
    // the guard before half 1.
    ASSERT_EQ(host.createBuffers(2, 2), ASE_OK);
    ASSERT_EQ(host.switchCount(), 2u);
    EXPECT_EQ(outputType(), ASIOSTInt16LSB);
    lastCreated()->checkMemory();
    // The host writes 256 * 4 = 1024 bytes into halves of 256 * 2 = 512. Each output damages two
    // guards, the one after half 0 and the one before half 1, so two outputs give 4.
    EXPECT_EQ(lastLog()->guardDamage(), 4);
    EXPECT_EQ(lastLog()->disposedWrites(), 0);
}

}  // namespace
}  // namespace tg::simdevice
