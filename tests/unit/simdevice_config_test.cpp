// The device's configuration values: defaults, parsing, and what a bad value does.
#include <gtest/gtest.h>

#include <map>

#include "simdevice/sim_config.h"

namespace tg::simdevice {
namespace {

Config parse(const std::map<std::string, std::string>& values) {
    return parseConfig([&](const char* name, std::string* text) {
        auto it = values.find(name);
        if (it == values.end()) return false;
        *text = it->second;
        return true;
    });
}

TEST(SimDeviceConfig, DefaultsWhenNoValueIsSet) {
    const Config c = parse({});
    EXPECT_EQ(c.outputs, 2);
    EXPECT_EQ(c.inputs, 2);
    EXPECT_EQ(c.typeOf(false, 5), ASIOSTInt32LSB);
    EXPECT_EQ(c.typeOf(true, 0), ASIOSTInt32LSB);
    EXPECT_EQ(c.bufferMin, 64);
    EXPECT_EQ(c.bufferMax, 2048);
    EXPECT_EQ(c.bufferPreferred, 256);
    EXPECT_EQ(c.granularity, -1);
    EXPECT_EQ(c.sampleRate, 48000);
    EXPECT_EQ(c.supportedRates, (std::vector<double>{44100, 48000, 88200, 96000}));
    EXPECT_EQ(c.rateReadBack, 0);
    EXPECT_EQ(c.inputLatency, 256);
    EXPECT_EQ(c.outputLatency, 256);
    EXPECT_TRUE(c.outputReady);
    EXPECT_TRUE(c.timeInfo);
    EXPECT_EQ(c.clock, ClockMode::Timer);
    EXPECT_EQ(c.loopback, -1);
    EXPECT_TRUE(c.faults.empty());
    EXPECT_FALSE(c.failCreate || c.switchInCreateBuffers || c.switchInStart ||
                 c.switchAfterFailedCreate);
}

TEST(SimDeviceConfig, ParsesEveryValue) {
    const Config c = parse({{"Outputs", "8"},
                            {"Inputs", "0"},
                            {"OutputTypes", "16, 17,19"},
                            {"InputTypes", "32"},
                            {"BufferSizes", "32,4096,512,32"},
                            {"SampleRate", "44100"},
                            {"SupportedRates", "44100,192000"},
                            {"RateReadBack", "0.5"},
                            {"Latencies", "100,300"},
                            {"OutputReady", "0"},
                            {"TimeInfo", "0"},
                            {"Clock", "manual"},
                            {"Loopback", "0"},
                            {"Faults", "create,init,samplePosition,channelInfo:3,stop"},
                            {"EarlySwitch", "createBuffers,start,afterFailedCreate"}});
    EXPECT_EQ(c.outputs, 8);
    EXPECT_EQ(c.inputs, 0);
    EXPECT_EQ(c.typeOf(false, 0), ASIOSTInt16LSB);
    EXPECT_EQ(c.typeOf(false, 1), ASIOSTInt24LSB);
    EXPECT_EQ(c.typeOf(false, 2), ASIOSTFloat32LSB);
    EXPECT_EQ(c.typeOf(false, 7), ASIOSTFloat32LSB);  // the last repeats
    EXPECT_EQ(c.typeOf(true, 3), ASIOSTDSDInt8LSB1);
    EXPECT_EQ(c.bufferMin, 32);
    EXPECT_EQ(c.bufferMax, 4096);
    EXPECT_EQ(c.bufferPreferred, 512);
    EXPECT_EQ(c.granularity, 32);
    EXPECT_EQ(c.sampleRate, 44100);
    EXPECT_TRUE(c.supportsRate(192000));
    EXPECT_FALSE(c.supportsRate(48000));
    EXPECT_EQ(c.rateReadBack, 0.5);
    EXPECT_EQ(c.inputLatency, 100);
    EXPECT_EQ(c.outputLatency, 300);
    EXPECT_FALSE(c.outputReady);
    EXPECT_FALSE(c.timeInfo);
    EXPECT_EQ(c.clock, ClockMode::Manual);
    EXPECT_EQ(c.loopback, 0);
    EXPECT_TRUE(c.failCreate);
    EXPECT_EQ(c.faults, (std::set<Method>{Method::init, Method::getSamplePosition, Method::stop}));
    EXPECT_EQ(c.failChannelInfoCalls, (std::set<int32_t>{3}));
    EXPECT_TRUE(c.switchInCreateBuffers && c.switchInStart && c.switchAfterFailedCreate);
}

TEST(SimDeviceConfig, MalformedValuesKeepTheirDefaults) {
    const Config c = parse({{"Outputs", "two"},
                            {"Inputs", "-1"},
                            {"OutputTypes", ""},
                            {"InputTypes", "18,x"},
                            {"BufferSizes", "64,2048,128"},
                            {"SampleRate", "48k"},
                            {"Latencies", "1,2,3"},
                            {"Clock", "quartz"},
                            {"Loopback", "-5"},
                            {"Faults", "nonsense,channelInfo:x"}});
    const Config d = parse({});
    EXPECT_EQ(c.outputs, d.outputs);
    EXPECT_EQ(c.inputs, d.inputs);
    EXPECT_EQ(c.outputTypes, d.outputTypes);
    EXPECT_EQ(c.inputTypes, d.inputTypes);
    EXPECT_EQ(c.bufferPreferred, d.bufferPreferred);
    EXPECT_EQ(c.sampleRate, d.sampleRate);
    EXPECT_EQ(c.inputLatency, d.inputLatency);
    EXPECT_EQ(c.clock, d.clock);
    EXPECT_EQ(c.loopback, d.loopback);
    EXPECT_TRUE(c.faults.empty());
    EXPECT_TRUE(c.failChannelInfoCalls.empty());
}

}  // namespace
}  // namespace tg::simdevice
