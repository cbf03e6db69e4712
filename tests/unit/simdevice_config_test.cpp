// The device's configuration values: defaults, parsing, and what a bad value does.
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "simdevice/selector_names.h"
#include "simdevice/sim_config.h"

namespace tg::simdevice {
namespace {

// Runs parseConfig over an in-memory map. The lambda answers one lookup by name: it copies the
// text and returns true when the key is present, and returns false without writing *text when it
// is not. An absent key and an empty value therefore stay different cases: parse({}) finds
// nothing, while {"OutputTypes", ""} is found with empty text.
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
    // Channel 5 lies past the two default outputs. typeOf still gives a type for it, so the index
    // is not held to the channel count.
    EXPECT_EQ(c.typeOf(false, 5), ASIOSTInt32LSB);
    EXPECT_EQ(c.typeOf(true, 0), ASIOSTInt32LSB);
    EXPECT_EQ(c.bufferMin, 64);
    EXPECT_EQ(c.bufferMax, 2048);
    EXPECT_EQ(c.bufferPreferred, 256);
    // In ASIO a granularity of -1 means the sizes go by powers of two, here 64, 128, 256 and so on
    // up to 2048.
    EXPECT_EQ(c.granularity, -1);
    EXPECT_EQ(c.sampleRate, 48000);
    EXPECT_EQ(c.supportedRates, (std::vector<double>{44100, 48000, 88200, 96000}));
    EXPECT_EQ(c.rateReadBack, 0);
    EXPECT_EQ(c.inputLatency, 256);
    EXPECT_EQ(c.outputLatency, 256);
    EXPECT_TRUE(c.outputReady);
    EXPECT_TRUE(c.timeInfo);
    EXPECT_EQ(c.clock, ClockMode::Timer);
    // -1 is the unset state and differs from 0, which is a value that can be configured.
    EXPECT_EQ(c.loopback, -1);
    EXPECT_FALSE(c.timing);
    EXPECT_TRUE(c.faults.empty());
    EXPECT_FALSE(c.failCreate || c.switchInCreateBuffers || c.switchInCreateBuffersFilled ||
                 c.switchInStart || c.switchAfterFailedCreate || c.ignoreStop);
    // Periods count from 0, so 0 is a real starting point and -1 has to stand for "does not
    // happen".
    for (int64_t from : {c.reenterFrom, c.twoThreadsFrom, c.blockUntilStopFrom, c.stuckFrom})
        EXPECT_EQ(from, -1);
    EXPECT_TRUE(c.messages.empty());
    EXPECT_EQ(c.latencyChange.period, -1);
    EXPECT_EQ(c.rateChange.period, -1);
    // The third argument is a count of createBuffers calls. With no type change configured it
    // makes no difference.
    EXPECT_EQ(c.typeOf(false, 0, 5), ASIOSTInt32LSB);
}

TEST(SimDeviceConfig, ParsesEveryValue) {
    // The values given here differ from the defaults, so a key that was ignored would show up as a
    // failed check. BufferSizes reads as min, max, preferred, granularity, and the space in "16,
    // 17,19" is accepted.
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
                            {"Timing", "1"},
                            {"Faults", "create,init,samplePosition,channelInfo:3,stop"},
                            {"EarlySwitch", "createBuffers,start,afterFailedCreate"}});
    EXPECT_EQ(c.outputs, 8);
    EXPECT_EQ(c.inputs, 0);
    EXPECT_EQ(c.typeOf(false, 0), ASIOSTInt16LSB);
    EXPECT_EQ(c.typeOf(false, 1), ASIOSTInt24LSB);
    EXPECT_EQ(c.typeOf(false, 2), ASIOSTFloat32LSB);
    EXPECT_EQ(c.typeOf(false, 7), ASIOSTFloat32LSB);  // the last repeats
    // Inputs is 0 here, yet input 3 still gets the single listed type.
    EXPECT_EQ(c.typeOf(true, 3), ASIOSTDSDInt8LSB1);
    EXPECT_EQ(c.bufferMin, 32);
    EXPECT_EQ(c.bufferMax, 4096);
    EXPECT_EQ(c.bufferPreferred, 512);
    EXPECT_EQ(c.granularity, 32);
    EXPECT_EQ(c.sampleRate, 44100);
    EXPECT_TRUE(c.supportsRate(192000));
    // The configured list replaces the default one instead of adding to it, so 48000 is gone.
    EXPECT_FALSE(c.supportsRate(48000));
    EXPECT_EQ(c.rateReadBack, 0.5);
    EXPECT_EQ(c.inputLatency, 100);
    EXPECT_EQ(c.outputLatency, 300);
    EXPECT_FALSE(c.outputReady);
    EXPECT_FALSE(c.timeInfo);
    EXPECT_EQ(c.clock, ClockMode::Manual);
    EXPECT_EQ(c.loopback, 0);
    EXPECT_TRUE(c.timing);
    EXPECT_TRUE(c.failCreate);
    // Two of the five tokens do not land in this set: "create" sets failCreate, and
    // "channelInfo:3" puts its number into failChannelInfoCalls. "samplePosition" is the
    // configured spelling of getSamplePosition.
    EXPECT_EQ(c.faults, (std::set<Method>{Method::init, Method::getSamplePosition, Method::stop}));
    EXPECT_EQ(c.failChannelInfoCalls, (std::set<int32_t>{3}));
    EXPECT_TRUE(c.switchInCreateBuffers && c.switchInStart && c.switchAfterFailedCreate);
}

TEST(SimDeviceConfig, ParsesTheScheduleTheMisbehavioursAndTheTypeChanges) {
    const Config c =
        parse({{"Messages",
                "resetRequest@10, latenciesChanged@3,bufferSizeChange:128@4,"
                "selectorSupported:resyncRequest@0,99@2,overload@7,resetRequest@12"},
               {"LatenciesAfter", "5:0,512"},
               {"RateAfter", "6:44100"},
               {"Misbehave", "reenter,twoThreads@3,blockUntilStop@2, stuck@9,ignoreStop"},
               {"EarlySwitch", "createBuffersFilled"},
               {"OutputTypes", "18"},
               {"OutputTypesAfter", "1:16,17"},
               {"InputTypesAfter", "0:19"}});
    // Stops the test if an entry was dropped, because the loop below indexes messages by the
    // expected rows.
    ASSERT_EQ(c.messages.size(), 7u);
    // Each row is selector, value, period, read from "selector:value@period". A missing value
    // becomes 0, and both selector and value may be a name or a number. Entries keep their written
    // order, so period 10 stays ahead of period 3, and the repeated resetRequest remains two
    // entries.
    const std::vector<std::vector<int64_t>> expected = {
        {kAsioResetRequest, 0, 10},     {kAsioLatenciesChanged, 0, 3},
        {kAsioBufferSizeChange, 128, 4}, {kAsioSelectorSupported, kAsioResyncRequest, 0},
        {99, 0, 2},                     {kAsioOverload, 0, 7},
        {kAsioResetRequest, 0, 12}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(c.messages[i].selector, expected[i][0]) << i;
        EXPECT_EQ(c.messages[i].value, expected[i][1]) << i;
        EXPECT_EQ(c.messages[i].period, expected[i][2]) << i;
    }
    EXPECT_EQ(c.latencyChange.period, 5);
    // "5:0,512" is the period, then input and output latency. A latency of 0 is accepted.
    EXPECT_EQ(c.latencyChange.input, 0);
    EXPECT_EQ(c.latencyChange.output, 512);
    EXPECT_EQ(c.rateChange.period, 6);
    EXPECT_EQ(c.rateChange.rate, 44100);
    // "reenter" has no "@", so it applies from period 0.
    EXPECT_EQ(c.reenterFrom, 0);
    EXPECT_EQ(c.twoThreadsFrom, 3);
    EXPECT_EQ(c.blockUntilStopFrom, 2);
    EXPECT_EQ(c.stuckFrom, 9);
    EXPECT_TRUE(c.ignoreStop);
    EXPECT_TRUE(c.switchInCreateBuffersFilled);
    // The tokens are matched whole: "createBuffersFilled" must not also set the flag of
    // "createBuffers".
    EXPECT_FALSE(c.switchInCreateBuffers);
    // The types in effect once that many createBuffers calls have been made.
    EXPECT_EQ(c.typeOf(false, 0, 0), ASIOSTInt32LSB);
    EXPECT_EQ(c.typeOf(false, 0, 1), ASIOSTInt32LSB);
    // "1:16,17" switches lists once more than one createBuffers call has been made: counts 0 and 1
    // still use type 18, and count 2 uses the new list. Channel 5 then takes 17, the last entry
    // repeated.
    EXPECT_EQ(c.typeOf(false, 0, 2), ASIOSTInt16LSB);
    EXPECT_EQ(c.typeOf(false, 5, 2), ASIOSTInt24LSB);
    EXPECT_EQ(c.typeOf(true, 0, 0), ASIOSTInt32LSB);
    // With "0:19" the change already holds at count 1, while count 0 above still gives the
    // default.
    EXPECT_EQ(c.typeOf(true, 3, 1), ASIOSTFloat32LSB);
}

TEST(SimDeviceConfig, EverySelectorHasANameThatReadsBack) {
    // The range is inclusive and ends at kAsioOverload, so a selector numbered above it would need
    // a new upper bound to be covered.
    for (int32_t selector = kAsioSelectorSupported; selector <= kAsioOverload; ++selector) {
        const std::string name = selectorName(selector);
        // selectorName falls back to decimal text, as with 200 below, so a leading digit reveals a
        // selector without a name. The cast is needed because isdigit is undefined for negative
        // char values.
        EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(name[0]))) << selector;
        int32_t read = 0;
        EXPECT_TRUE(selectorByName(name, &read)) << name;
        EXPECT_EQ(read, selector) << name;
    }
    const std::map<std::string, int32_t> named = {
        {"resetRequest", kAsioResetRequest},         {"bufferSizeChange", kAsioBufferSizeChange},
        {"resyncRequest", kAsioResyncRequest},       {"latenciesChanged", kAsioLatenciesChanged},
        {"overload", kAsioOverload},                 {"engineVersion", kAsioEngineVersion},
        {"supportsInputMonitor", kAsioSupportsInputMonitor}, {"0", 0}, {"-4", -4}};
    for (const auto& [name, selector] : named) {
        // The start value matches none of the expected ones, so a lookup that returned true
        // without writing would be caught, even for "0".
        int32_t read = 12345;
        EXPECT_TRUE(selectorByName(name, &read)) << name;
        EXPECT_EQ(read, selector) << name;
    }
    int32_t read = 7;
    EXPECT_FALSE(selectorByName("ResetRequest", &read));
    EXPECT_FALSE(selectorByName("", &read));
    // Names are case-sensitive, and a failed lookup leaves the caller's value alone.
    EXPECT_EQ(read, 7);
    EXPECT_EQ(selectorName(200), "200");
}

TEST(SimDeviceConfig, MalformedValuesKeepTheirDefaults) {
    // One bad part discards a whole type list: "18,x" does not keep its 18. BufferSizes lacks its
    // fourth number, and "48k" fails on its trailing letter. The five Messages entries each break
    // differently: no period, unknown name, negative period, non-numeric value, no name.
    const Config c = parse({{"Outputs", "two"},
                            {"Inputs", "-1"},
                            {"OutputTypes", ""},
                            {"InputTypes", "18,x"},
                            {"BufferSizes", "64,2048,128"},
                            {"SampleRate", "48k"},
                            {"Latencies", "1,2,3"},
                            {"Clock", "quartz"},
                            {"Loopback", "-5"},
                            {"Faults", "nonsense,channelInfo:x"},
                            {"Messages", "resetRequest,nosuch@3,resetRequest@-1,overload:x@1,@2"},
                            {"LatenciesAfter", "5:1"},
                            {"RateAfter", "3:0"},
                            {"Misbehave", "reenter@x,stuck@-2,bogus"},
                            {"OutputTypesAfter", "1:"},
                            {"InputTypesAfter", "-1:16"}});
    // Comparing with a fresh default parse keeps most of these checks valid if a default changes.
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
    EXPECT_TRUE(c.messages.empty());
    EXPECT_EQ(c.latencyChange.period, -1);
    // "3:0" is refused because of its rate, although a latency of 0 is accepted.
    EXPECT_EQ(c.rateChange.period, -1);
    EXPECT_EQ(c.reenterFrom, -1);
    EXPECT_EQ(c.stuckFrom, -1);
    // 0 is a valid count here, so -1 marks that no type change is set.
    EXPECT_EQ(c.outputTypeChange.calls, -1);
    EXPECT_EQ(c.inputTypeChange.calls, -1);
    // A bad period, missing latencies and a negative period each cancel the whole change. A period
    // of -1 is enough to show that.
    for (const char* text : {"x:1,2", "5", "-1:2,3"})
        EXPECT_EQ(parse({{"LatenciesAfter", text}}).latencyChange.period, -1) << text;
    for (const char* text : {"3", "x:48000", "3:fast"})
        EXPECT_EQ(parse({{"RateAfter", text}}).rateChange.period, -1) << text;
}

}  // namespace
}  // namespace tg::simdevice
