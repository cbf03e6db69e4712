// The device's configuration: the text values of its own SOFTWARE\ASIO\<name> key. Every value
// is optional; a value that does not parse keeps its default. Both shells read the values through
// a lookup function, so parsing lives here once.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/asio_abi.h"
#include "simdevice/analog_settings.h"
#include "simdevice/methods.h"

namespace tg::simdevice {

// Reads the text of one value of the device's key; false when it is absent. Value names
// compare without regard to case, as the registry's do.
using ValueLookup = std::function<bool(const char* valueName, std::string* text)>;

enum class ClockMode { Timer, Manual };

// Periods are numbered from 0 over the device's life, as its log numbers them; "period N" is
// the one that runs after N periods have run.

// Messages: one asioMessage(selector, value) that the device sends in period N.
struct ScheduledMessage {
    int32_t selector;
    int32_t value;
    int64_t period;
};

// LatenciesAfter: from period N on, getLatencies reports these.
struct LatencyChange {
    int64_t period = -1;  // -1: never
    int32_t input = 0, output = 0;
};

// RateAfter: in period N the device's rate becomes `rate` and it tells the host.
struct RateChange {
    int64_t period = -1;  // -1: never
    double rate = 0;
};

// OutputTypesAfter, InputTypesAfter: after N createBuffers calls, channels have these types.
struct TypeChange {
    int32_t calls = -1;  // -1: never
    std::vector<ASIOSampleType> types;
};

struct Config {
    int32_t outputs = 2;                                      // Outputs
    int32_t inputs = 2;                                       // Inputs
    std::vector<ASIOSampleType> outputTypes{ASIOSTInt32LSB};  // OutputTypes: last one repeats
    std::vector<ASIOSampleType> inputTypes{ASIOSTInt32LSB};   // InputTypes
    int32_t bufferMin = 64, bufferMax = 2048, bufferPreferred = 256, granularity = -1;
    double sampleRate = 48000;  // SampleRate
    std::vector<double> supportedRates{44100, 48000, 88200, 96000};
    double rateReadBack = 0;                          // RateReadBack
    int32_t inputLatency = 256, outputLatency = 256;  // Latencies: input,output
    // LatenciesUntilStart: what getLatencies reports while the device is not started.
    bool latenciesUntilStart = false;
    int32_t inputLatencyUntilStart = 0, outputLatencyUntilStart = 0;
    bool outputReady = true;                          // OutputReady
    bool timeInfo = true;                             // TimeInfo
    ClockMode clock = ClockMode::Timer;               // Clock: timer or manual
    bool timing = false;                              // Timing
    int32_t loopback = -1;  // Loopback in frames; -1 (absent): one period; 0: test pattern

    // Faults: the methods that fail, whether the class factory refuses ("create"), and the
    // getChannelInfo calls that fail ("channelInfo:N", N counted from 0 after createBuffers).
    std::set<Method> faults;
    bool failCreate = false;
    std::set<int32_t> failChannelInfoCalls;

    // EarlySwitch.
    bool switchInCreateBuffers = false;
    bool switchInCreateBuffersFilled = false;
    bool switchInStart = false;
    bool switchAfterFailedCreate = false;

    // Misbehave: the first period in which each misbehaviour of the driver thread acts; -1:
    // never. ignoreStop has no period.
    int64_t reenterFrom = -1;
    int64_t twoThreadsFrom = -1;
    int64_t blockUntilStopFrom = -1;
    int64_t stuckFrom = -1;
    bool ignoreStop = false;

    std::vector<ScheduledMessage> messages;  // Messages, in the order given
    LatencyChange latencyChange;             // LatenciesAfter
    RateChange rateChange;                   // RateAfter
    TypeChange outputTypeChange, inputTypeChange;
    AnalogSettings analog;  // Gain, HighPass, LowPass, Noise, Harmonic2, ... NoiseSeed

    // The type of a channel once `createBuffersCalls` createBuffers calls have been made.
    ASIOSampleType typeOf(bool isInput, int32_t channel, int32_t createBuffersCalls = 0) const;
    bool fails(Method method) const { return faults.count(method) != 0; }
    bool supportsRate(double rate) const;
};

Config parseConfig(const ValueLookup& lookup);

}  // namespace tg::simdevice
