// The simulated device as the library meets it: created through the simulated COM, driven
// through IASIO by the small host of simdevice_host.h, stepped period by period.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "simdevice_host.h"

namespace tg::simdevice {
namespace {

using test::Host;
using test::kManual;

TEST(SimDevice, RegistersLikeADriverAndIsReferenceCounted) {
    Host host;
    ASSERT_TRUE(host.create(kManual));
    std::string clsid, server;
    ASSERT_TRUE(
        sim::readValue(os::RegRoot::LocalMachine, "software\\asio\\sim device", "clsid", &clsid));
    ASSERT_TRUE(sim::readValue(os::RegRoot::ClassesRoot, "CLSID\\" + clsid + "\\InprocServer32", "",
                               &server));
    EXPECT_EQ(server, "simdevice.dll");

    void* unknown = nullptr;
    const Guid iidUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    const Guid other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(host.device->QueryInterface(iidUnknown, &unknown), 0);
    EXPECT_EQ(unknown, host.device);
    EXPECT_NE(host.device->QueryInterface(other, &unknown), 0);
    EXPECT_EQ(unknown, nullptr);
    host.device->Release();

    char name[32];
    host.device->getDriverName(name);
    EXPECT_STREQ(name, "Sim Device");
    std::shared_ptr<DeviceLog> log = lastLog();
    EXPECT_EQ(lastCreated().get(), host.device);
    host.device->Release();
    host.device = nullptr;
    EXPECT_EQ(liveDevices(), 0);
    EXPECT_TRUE(log->destroyed());
    EXPECT_EQ(lastCreated(), nullptr);

    Host refused;
    EXPECT_FALSE(refused.create({{"Faults", "create"}}));
    EXPECT_EQ(liveDevices(), 0);
}

TEST(SimDevice, StepsPeriodsOnItsOwnThreadAndRecordsTheOutputs) {
    Host host;
    ASSERT_TRUE(host.create(kManual));
    ASSERT_EQ(host.prepare(), ASE_OK);
    EXPECT_EQ(host.switchCount(), 0u);
    DeviceRef device = lastCreated();
    ASSERT_EQ(device->step(3), 3);
    ASSERT_EQ(host.switchCount(), 3u);
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(host.switches[n].index, int(n % 2));
        EXPECT_EQ(host.switches[n].position, int64_t(n * 256));
        EXPECT_TRUE(host.switches[n].timeInfo);
        EXPECT_NE(host.switches[n].thread, std::this_thread::get_id());
    }
    const auto& log = *device->log();
    EXPECT_EQ(log.periods(), 3);
    for (int n = 0; n < 3; ++n) {
        for (int32_t c = 0; c < 2; ++c) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(log.output(n, c, &bytes));
            ASSERT_EQ(bytes.size(), 1024u);
            for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], Host::hostByte(n, c, i));
        }
    }
    std::vector<uint8_t> none;
    EXPECT_FALSE(log.output(3, 0, &none));
    EXPECT_FALSE(log.output(0, 2, &none));
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"createBuffers(o0,o1,i0,i1;256)", "start"}));
    EXPECT_EQ(log.count(Method::bufferSwitchTimeInfo), 3);

    ASSERT_EQ(host.device->stop(), ASE_OK);
    EXPECT_EQ(device->step(1), -1);
    EXPECT_EQ(host.device->disposeBuffers(), ASE_OK);
}

TEST(SimDevice, SwitchesThroughTimeInfoOnlyWhenBothSidesAgree) {
    struct Case {
        const char* timeInfo;
        int32_t hostAnswer;
        bool expectTimeInfo;
    } cases[] = {{"1", 1, true}, {"0", 1, false}, {"1", 0, false}};
    for (const auto& c : cases) {
        Host host;
        host.timeInfoAnswer = c.hostAnswer;
        ASSERT_TRUE(host.create({{"Clock", "manual"}, {"TimeInfo", c.timeInfo}}));
        ASSERT_EQ(host.prepare(), ASE_OK);
        ASSERT_EQ(lastCreated()->step(2), 2);
        EXPECT_EQ(host.switches[1].timeInfo, c.expectTimeInfo) << c.timeInfo << c.hostAnswer;
        EXPECT_EQ(host.switches[1].position, 256);
        host.device->stop();
    }
}

TEST(SimDevice, LoopbackDelaysEachOutputIntoItsInput) {
    struct Case {
        const char* loopback;  // null: the default
        size_t delayFrames;
    } cases[] = {{nullptr, 256}, {"512", 512}, {"300", 300}, {"100", 256}};
    for (const auto& c : cases) {
        Host host;
        Values values = kManual;
        if (c.loopback) values.push_back({"Loopback", c.loopback});
        ASSERT_TRUE(host.create(values));
        ASSERT_EQ(host.prepare(), ASE_OK);
        const int periods = 5;
        ASSERT_EQ(lastCreated()->step(periods), periods);
        for (int32_t ch = 0; ch < 2; ++ch) {
            const std::vector<uint8_t> captured = host.inputStream(ch);
            const size_t delay = c.delayFrames * 4;
            for (size_t b = 0; b < captured.size(); ++b) {
                const uint8_t expected =
                    b < delay ? 0 : Host::hostByte((b - delay) / 1024, ch, (b - delay) % 1024);
                ASSERT_EQ(captured[b], expected)
                    << "delay " << c.delayFrames << " channel " << ch << " byte " << b;
            }
        }
        host.device->stop();
    }
}

TEST(SimDevice, InputsCarryThePatternWithoutLoopback) {
    Host host;
    ASSERT_TRUE(host.create({{"Clock", "manual"}, {"Loopback", "0"}}));
    ASSERT_EQ(host.prepare(), ASE_OK);
    ASSERT_EQ(lastCreated()->step(3), 3);
    for (int32_t ch = 0; ch < 2; ++ch) {
        const std::vector<uint8_t> captured = host.inputStream(ch);
        ASSERT_EQ(captured.size(), 3u * 1024);
        for (size_t b = 0; b < captured.size(); ++b)
            ASSERT_EQ(captured[b], patternByte(ch, int64_t(b)));
    }
    // A new start begins the stream again.
    host.device->stop();
    host.switches.clear();
    ASSERT_EQ(host.device->start(), ASE_OK);
    ASSERT_EQ(lastCreated()->step(1), 1);
    EXPECT_EQ(host.inputStream(0)[0], patternByte(0, 0));
    host.device->stop();
}

TEST(SimDevice, FaultsFailTheNamedOperation) {
    struct Case {
        const char* fault;
        std::function<ASIOError(IASIO*)> call;
    } cases[] = {
        {"init", [](IASIO* d) { return d->init(nullptr) ? ASE_OK : ASE_HWMalfunction; }},
        {"getChannels",
         [](IASIO* d) {
             int32_t i, o;
             return d->getChannels(&i, &o);
         }},
        {"getBufferSize",
         [](IASIO* d) {
             int32_t a, b, c, g;
             return d->getBufferSize(&a, &b, &c, &g);
         }},
        {"getSampleRate",
         [](IASIO* d) {
             double r;
             return d->getSampleRate(&r);
         }},
        {"setSampleRate", [](IASIO* d) { return d->setSampleRate(44100); }},
        {"getLatencies",
         [](IASIO* d) {
             int32_t i, o;
             return d->getLatencies(&i, &o);
         }},
        {"createBuffers", [](IASIO*) { return Host::current->createBuffers(2, 2); }},
        {"start", [](IASIO*) { return Host::current->prepare(); }},
        {"stop",
         [](IASIO* d) {
             Host::current->prepare();
             return d->stop();
         }},
        {"disposeBuffers",
         [](IASIO* d) {
             Host::current->createBuffers(2, 2);
             return d->disposeBuffers();
         }},
        {"samplePosition",
         [](IASIO* d) {
             ASIOSamples s;
             ASIOTimeStamp t;
             return d->getSamplePosition(&s, &t);
         }},
        {"controlPanel", [](IASIO* d) { return d->controlPanel(); }},
    };
    for (const auto& c : cases) {
        for (bool faulty : {false, true}) {
            Host host;
            ASSERT_TRUE(host.create({{"Clock", "manual"}, {"Faults", faulty ? c.fault : ""}}));
            EXPECT_EQ(c.call(host.device), faulty ? ASE_HWMalfunction : ASE_OK) << c.fault;
            host.device->stop();
        }
    }
}

TEST(SimDevice, ChannelInfoFaultCountsCallsSinceCreateBuffers) {
    Host host;
    ASSERT_TRUE(host.create({{"Clock", "manual"}, {"Faults", "channelInfo:1"}}));
    auto query = [&](ASIOBool input, int32_t channel) {
        ASIOChannelInfo info{channel, input, 0, 0, 0, {}};
        return host.device->getChannelInfo(&info);
    };
    EXPECT_EQ(query(0, 0), ASE_OK);  // before createBuffers nothing fails
    EXPECT_EQ(query(0, 1), ASE_OK);
    ASSERT_EQ(host.createBuffers(2, 2), ASE_OK);
    EXPECT_EQ(query(0, 0), ASE_OK);
    EXPECT_EQ(query(0, 1), ASE_HWMalfunction);
    EXPECT_EQ(query(1, 0), ASE_OK);
    EXPECT_EQ(query(1, 1), ASE_OK);

    ASIOChannelInfo info{1, 1, 0, 0, 0, {}};
    ASSERT_EQ(host.device->getChannelInfo(&info), ASE_OK);
    EXPECT_EQ(info.isActive, 1);
    EXPECT_EQ(info.type, ASIOSTInt32LSB);
    EXPECT_STREQ(info.name, "Input 2");
    info.channel = 2;
    EXPECT_EQ(host.device->getChannelInfo(&info), ASE_InvalidParameter);
}

TEST(SimDevice, CreateBuffersChecksItsArguments) {
    struct Case {
        const char* what;
        std::vector<ASIOBufferInfo> entries;
        int32_t frames;
        bool callbacks;
        ASIOError expected;
    } cases[] = {
        {"valid", {{0, 1, {}}, {1, 0, {}}}, 64, true, ASE_OK},
        {"no entries", {}, 2048, true, ASE_OK},
        {"size below min", {{0, 0, {}}}, 63, true, ASE_InvalidParameter},
        {"size above max", {{0, 0, {}}}, 2049, true, ASE_InvalidParameter},
        {"no such output", {{0, 2, {}}}, 256, true, ASE_InvalidParameter},
        {"no such input", {{1, -1, {}}}, 256, true, ASE_InvalidParameter},
        {"entry twice", {{1, 0, {}}, {1, 0, {}}}, 256, true, ASE_InvalidParameter},
        {"no callbacks", {{0, 0, {}}}, 256, false, ASE_InvalidParameter},
    };
    for (auto& c : cases) {
        Host host;
        ASSERT_TRUE(host.create(kManual));
        EXPECT_EQ(host.device->createBuffers(c.entries.data(), int32_t(c.entries.size()), c.frames,
                                             c.callbacks ? &host.callbacks : nullptr),
                  c.expected)
            << c.what;
        for (const auto& e : c.entries)
            EXPECT_EQ(e.buffers[0] != nullptr, c.expected == ASE_OK) << c.what;
        EXPECT_EQ(host.device->start(), c.expected == ASE_OK ? ASE_OK : ASE_InvalidMode) << c.what;
        host.device->stop();
    }
}

TEST(SimDevice, EarlySwitchMoments) {
    {
        Host host;
        ASSERT_TRUE(host.create({{"Clock", "manual"}, {"EarlySwitch", "createBuffers"}}));
        ASSERT_EQ(host.createBuffers(2, 2), ASE_OK);
        ASSERT_EQ(host.switchCount(), 1u);
        EXPECT_FALSE(host.switches[0].haveBuffers);
        EXPECT_EQ(lastLog()->periods(), 0);
    }
    {
        Host host;
        ASSERT_TRUE(host.create({{"Clock", "manual"}, {"EarlySwitch", "start"}}));
        ASSERT_EQ(host.prepare(), ASE_OK);
        ASSERT_EQ(host.switchCount(), 1u);
        EXPECT_EQ(host.switches[0].thread, std::this_thread::get_id());
        EXPECT_TRUE(host.switches[0].haveBuffers);
        ASSERT_EQ(lastCreated()->step(1), 1);
        EXPECT_EQ(host.switches[1].index, 1);
        EXPECT_EQ(lastLog()->periods(), 2);
        host.device->stop();
    }
    {
        Host host;
        ASSERT_TRUE(host.create({{"Clock", "manual"},
                                 {"Faults", "createBuffers"},
                                 {"EarlySwitch", "afterFailedCreate"}}));
        EXPECT_EQ(host.createBuffers(2, 2), ASE_HWMalfunction);
        EXPECT_EQ(host.device->start(), ASE_OK);
        EXPECT_EQ(lastCreated()->step(2), 2);
        EXPECT_EQ(host.switchCount(), 2u);
        EXPECT_FALSE(host.switches[1].haveBuffers);
        host.device->stop();
    }
}

TEST(SimDevice, TimerClockSwitchesByItself) {
    Host host;
    ASSERT_TRUE(host.create({{"BufferSizes", "64,2048,64,-1"}}));
    host.frames = 64;
    ASSERT_EQ(host.prepare(), ASE_OK);
    EXPECT_EQ(lastCreated()->step(1), -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (host.switchCount() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(host.device->stop(), ASE_OK);
    const size_t stopped = host.switchCount();
    EXPECT_GE(stopped, 5u);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(host.switchCount(), stopped);
}

TEST(SimDevice, TimingTimesTheSwitchAndAFloorOnTheSameHalves) {
    Host host;
    ASSERT_TRUE(host.create({{"Clock", "manual"}, {"Timing", "1"}}));
    ASSERT_EQ(host.prepare(), ASE_OK);
    ASSERT_EQ(lastCreated()->step(3), 3);
    std::vector<int64_t> switches, floors;
    ASSERT_EQ(lastLog()->timings(&switches, &floors), 3u);
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_GE(switches[n], 0);
        EXPECT_GT(floors[n], 0);
    }
    // After the host's switch of period 2 (index 0) the floors filled the output halves from
    // their rings (the host rewrote neither) and cleared the input halves; no output bytes are
    // kept.
    const auto* out = static_cast<const uint8_t*>(host.entries[0].buffers[0]);
    const auto* in = static_cast<const uint8_t*>(host.entries[2].buffers[0]);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 1024), std::vector<uint8_t>(1024, 0x3C));
    EXPECT_EQ(std::vector<uint8_t>(in, in + 1024), std::vector<uint8_t>(1024, 0));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(lastLog()->output(0, 0, &bytes));
    EXPECT_EQ(lastLog()->periods(), 3);
    host.device->stop();
}

TEST(SimDevice, TheContendedFloorCopiesWhatTheHostHasJustWritten) {
    // 2 + 2 channels of 256 frames: the host's round covers one span of each of the 4 rings.
    const struct {
        const char* timing;
        int64_t written;
    } cases[] = {{"0", 0}, {"1", 4 * 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timing);
        Host host;
        ASSERT_TRUE(host.create({{"Clock", "manual"}, {"Timing", c.timing}}));
        EXPECT_EQ(lastCreated()->contend(), 0) << "no rings before the buffers";
        ASSERT_EQ(host.prepare(), ASE_OK);
        EXPECT_EQ(lastCreated()->contend(), c.written);
        host.device->stop();
    }
    Host host;
    ASSERT_TRUE(host.create({{"Clock", "manual"}, {"Timing", "1"}}));
    ASSERT_EQ(host.prepare(), ASE_OK);
    // The first round of a period rewrites, with a byte of its own, the span the floor copies
    // in the period after the next; later rounds of that period write nothing. Period n's
    // floor copies what the first round before period n - 1 wrote, the first period the
    // rings' own bytes.
    int expected = 0x3C;
    for (int n = 0; n < 4; ++n) {
        ASSERT_EQ(lastCreated()->contend(), 4 * 1024) << "period " << n;
        for (int r = 0; r < n; ++r) ASSERT_EQ(lastCreated()->contend(), 0) << "period " << n;
        ASSERT_EQ(lastCreated()->step(1), 1);
        for (int output = 0; output < 2; ++output) {
            const auto* half = static_cast<const uint8_t*>(host.entries[output].buffers[n & 1]);
            EXPECT_EQ(std::vector<uint8_t>(half, half + 1024),
                      std::vector<uint8_t>(1024, uint8_t(expected)))
                << "period " << n << ", output " << output;
        }
        expected = n + 1;
    }
    std::vector<int64_t> switches, floors, contended;
    ASSERT_EQ(lastLog()->timings(&switches, &floors, &contended), 4u);
    ASSERT_EQ(contended.size(), 4u);
    for (int64_t ns : contended) EXPECT_GT(ns, 0);
    host.device->stop();
}

TEST(SimDevice, SampleRatesAndTheirReadBack) {
    Host host;
    ASSERT_TRUE(host.create({{"RateReadBack", "0.25"}, {"SupportedRates", "44100,48000"}}));
    double rate = 0;
    ASSERT_EQ(host.device->getSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(host.device->canSampleRate(96000), ASE_NoClock);
    EXPECT_EQ(host.device->setSampleRate(96000), ASE_NoClock);
    EXPECT_EQ(host.device->setSampleRate(44100), ASE_OK);
    ASSERT_EQ(host.device->getSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 44100.25);
    EXPECT_EQ(
        lastLog()->calls(),
        (std::vector<std::string>{"getSampleRate", "canSampleRate(96000)", "setSampleRate(96000)",
                                  "setSampleRate(44100)", "getSampleRate"}));
}

}  // namespace
}  // namespace tg::simdevice
