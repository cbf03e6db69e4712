#include "simdevice/sim_config.h"

#include <algorithm>
#include <cstdlib>

namespace tg::simdevice {
namespace {

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    auto flush = [&] {
        const auto first = item.find_first_not_of(" \t");
        const auto last = item.find_last_not_of(" \t");
        items.push_back(first == std::string::npos ? "" : item.substr(first, last - first + 1));
        item.clear();
    };
    for (char c : text) {
        if (c == ',')
            flush();
        else
            item += c;
    }
    flush();
    return items;
}

bool parseInt(const std::string& text, int32_t* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool parseDouble(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0') return false;
    *out = v;
    return true;
}

// A list of n integers; false (nothing stored) unless every item parses.
bool parseInts(const std::string& text, std::vector<int32_t>* out) {
    std::vector<int32_t> values;
    for (const auto& item : splitList(text)) {
        int32_t v;
        if (!parseInt(item, &v)) return false;
        values.push_back(v);
    }
    *out = values;
    return true;
}

bool parseDoubles(const std::string& text, std::vector<double>* out) {
    std::vector<double> values;
    for (const auto& item : splitList(text)) {
        double v;
        if (!parseDouble(item, &v)) return false;
        values.push_back(v);
    }
    *out = values;
    return true;
}

void parseFaults(const std::string& text, Config* config) {
    static const std::string kChannelInfo = "channelInfo:";
    for (const auto& item : splitList(text)) {
        Method method;
        int32_t n;
        if (item == "create")
            config->failCreate = true;
        else if (item == "samplePosition")
            config->faults.insert(Method::getSamplePosition);
        else if (item.compare(0, kChannelInfo.size(), kChannelInfo) == 0 &&
                 parseInt(item.substr(kChannelInfo.size()), &n))
            config->failChannelInfoCalls.insert(n);
        else if (methodByName(item, &method))
            config->faults.insert(method);
    }
}

void parseEarlySwitch(const std::string& text, Config* config) {
    for (const auto& item : splitList(text)) {
        if (item == "createBuffers") config->switchInCreateBuffers = true;
        if (item == "start") config->switchInStart = true;
        if (item == "afterFailedCreate") config->switchAfterFailedCreate = true;
    }
}

}  // namespace

ASIOSampleType Config::typeOf(bool isInput, int32_t channel) const {
    const auto& types = isInput ? inputTypes : outputTypes;
    return types[std::min<size_t>(static_cast<size_t>(channel), types.size() - 1)];
}

bool Config::supportsRate(double rate) const {
    return std::find(supportedRates.begin(), supportedRates.end(), rate) != supportedRates.end();
}

Config parseConfig(const ValueLookup& lookup) {
    Config c;
    std::string text;
    auto has = [&](const char* name) { return lookup(name, &text); };
    std::vector<int32_t> ints;
    int32_t n;
    double d;

    if (has("Outputs") && parseInt(text, &n) && n >= 0) c.outputs = n;
    if (has("Inputs") && parseInt(text, &n) && n >= 0) c.inputs = n;
    if (has("OutputTypes") && parseInts(text, &ints)) c.outputTypes = ints;
    if (has("InputTypes") && parseInts(text, &ints)) c.inputTypes = ints;
    if (has("BufferSizes") && parseInts(text, &ints) && ints.size() == 4) {
        c.bufferMin = ints[0];
        c.bufferMax = ints[1];
        c.bufferPreferred = ints[2];
        c.granularity = ints[3];
    }
    if (has("SampleRate") && parseDouble(text, &d)) c.sampleRate = d;
    if (has("SupportedRates")) {
        std::vector<double> rates;
        if (parseDoubles(text, &rates)) c.supportedRates = rates;
    }
    if (has("RateReadBack") && parseDouble(text, &d)) c.rateReadBack = d;
    if (has("Latencies") && parseInts(text, &ints) && ints.size() == 2) {
        c.inputLatency = ints[0];
        c.outputLatency = ints[1];
    }
    if (has("OutputReady") && parseInt(text, &n)) c.outputReady = n != 0;
    if (has("TimeInfo") && parseInt(text, &n)) c.timeInfo = n != 0;
    if (has("Clock")) {
        if (text == "manual") c.clock = ClockMode::Manual;
        if (text == "timer") c.clock = ClockMode::Timer;
    }
    if (has("Loopback") && parseInt(text, &n) && n >= 0) c.loopback = n;
    if (has("Faults")) parseFaults(text, &c);
    if (has("EarlySwitch")) parseEarlySwitch(text, &c);
    return c;
}

}  // namespace tg::simdevice
