#include "simdevice/sim_config.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "simdevice/selector_names.h"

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
        if (item == "createBuffersFilled") config->switchInCreateBuffersFilled = true;
        if (item == "start") config->switchInStart = true;
        if (item == "afterFailedCreate") config->switchAfterFailedCreate = true;
    }
}

// "head<mark>tail" at the last `mark`; false when there is none.
bool splitAt(const std::string& text, char mark, std::string* head, std::string* tail) {
    const auto at = text.rfind(mark);
    if (at == std::string::npos) return false;
    *head = text.substr(0, at);
    *tail = text.substr(at + 1);
    return true;
}

bool parsePeriod(const std::string& text, int64_t* period) {
    int32_t n;
    if (!parseInt(text, &n) || n < 0) return false;
    *period = n;
    return true;
}

// Items "name" or "name@N" (from period N on; from period 0 without).
void parseMisbehave(const std::string& text, Config* config) {
    for (const auto& item : splitList(text)) {
        std::string name = item, at;
        int64_t from = 0;
        if (splitAt(item, '@', &name, &at) && !parsePeriod(at, &from)) continue;
        if (name == "reenter") config->reenterFrom = from;
        if (name == "twoThreads") config->twoThreadsFrom = from;
        if (name == "blockUntilStop") config->blockUntilStopFrom = from;
        if (name == "stuck") config->stuckFrom = from;
        if (name == "ignoreStop") config->ignoreStop = true;
    }
}

// Items "selector@N" or "selector:value@N"; a value may name a selector too.
void parseMessages(const std::string& text, Config* config) {
    for (const auto& item : splitList(text)) {
        std::string message, at, name, value;
        ScheduledMessage m{0, 0, 0};
        if (!splitAt(item, '@', &message, &at) || !parsePeriod(at, &m.period)) continue;
        if (!splitAt(message, ':', &name, &value)) name = message;
        if (!selectorByName(name, &m.selector)) continue;
        if (!value.empty() && !selectorByName(value, &m.value)) continue;
        config->messages.push_back(m);
    }
}

void parseLatencyChange(const std::string& text, Config* config) {
    std::string at, values;
    std::vector<int32_t> ints;
    int64_t period;
    if (splitAt(text, ':', &at, &values) && parsePeriod(at, &period) &&
        parseInts(values, &ints) && ints.size() == 2)
        config->latencyChange = LatencyChange{period, ints[0], ints[1]};
}

void parseRateChange(const std::string& text, Config* config) {
    std::string at, value;
    int64_t period;
    double rate;
    if (splitAt(text, ':', &at, &value) && parsePeriod(at, &period) &&
        parseDouble(value, &rate) && rate > 0)
        config->rateChange = RateChange{period, rate};
}

void parseTypeChange(const std::string& text, TypeChange* change) {
    std::string at, values;
    std::vector<int32_t> ints;
    int32_t calls;
    if (splitAt(text, ':', &at, &values) && parseInt(at, &calls) && calls >= 0 &&
        parseInts(values, &ints))
        *change = TypeChange{calls, ints};
}

// The analog model's lists: one item per channel pair. `none` is the ideal value of an item (a
// level of -infinity, no filter); a list with an item that does not parse is ignored whole.
bool parseLevel(const std::string& item, double* db) {
    if (item == "none") {
        *db = -INFINITY;
        return true;
    }
    return parseDouble(item, db) && !std::isnan(*db) && *db != INFINITY;
}

bool parseFinite(const std::string& item, double* v) {
    return parseDouble(item, v) && std::isfinite(*v);
}

// "Hz" (order 1) or "Hz:order" with order 1 or 2; 0 or none: no filter.
bool parseCorner(const std::string& item, FilterCorner* corner) {
    std::string hz = item, order;
    *corner = FilterCorner{};
    if (item == "none") return true;
    if (splitAt(item, ':', &hz, &order) && (!parseInt(order, &corner->order) ||
                                            (corner->order != 1 && corner->order != 2)))
        return false;
    return parseDouble(hz, &corner->hz) && std::isfinite(corner->hz) && corner->hz >= 0;
}

bool parseFrames(const std::string& item, int32_t* n) {
    return parseInt(item, n) && *n >= 0;
}

template <class T>
void parsePairList(const std::string& text, bool (*parseItem)(const std::string&, T*),
                   std::vector<T>* out) {
    std::vector<T> items;
    for (const auto& item : splitList(text)) {
        T v;
        if (!parseItem(item, &v)) return;
        items.push_back(v);
    }
    *out = items;
}

}  // namespace

ASIOSampleType Config::typeOf(bool isInput, int32_t channel, int32_t createBuffersCalls) const {
    const TypeChange& change = isInput ? inputTypeChange : outputTypeChange;
    const bool changed = change.calls >= 0 && createBuffersCalls > change.calls;
    const auto& types = changed ? change.types : isInput ? inputTypes : outputTypes;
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
    if (has("LatenciesUntilStart") && parseInts(text, &ints) && ints.size() == 2) {
        c.latenciesUntilStart = true;
        c.inputLatencyUntilStart = ints[0];
        c.outputLatencyUntilStart = ints[1];
    }
    if (has("OutputReady") && parseInt(text, &n)) c.outputReady = n != 0;
    if (has("TimeInfo") && parseInt(text, &n)) c.timeInfo = n != 0;
    if (has("Clock")) {
        if (text == "manual") c.clock = ClockMode::Manual;
        if (text == "timer") c.clock = ClockMode::Timer;
    }
    if (has("Loopback") && parseInt(text, &n) && n >= 0) c.loopback = n;
    if (has("Timing") && parseInt(text, &n)) c.timing = n != 0;
    if (has("Faults")) parseFaults(text, &c);
    if (has("EarlySwitch")) parseEarlySwitch(text, &c);
    if (has("Misbehave")) parseMisbehave(text, &c);
    if (has("Messages")) parseMessages(text, &c);
    if (has("LatenciesAfter")) parseLatencyChange(text, &c);
    if (has("RateAfter")) parseRateChange(text, &c);
    if (has("OutputTypesAfter")) parseTypeChange(text, &c.outputTypeChange);
    if (has("InputTypesAfter")) parseTypeChange(text, &c.inputTypeChange);
    AnalogSettings& a = c.analog;
    if (has("Gain")) parsePairList(text, parseFinite, &a.gainDb);
    if (has("HighPass")) parsePairList(text, parseCorner, &a.highPass);
    if (has("LowPass")) parsePairList(text, parseCorner, &a.lowPass);
    if (has("Noise")) parsePairList(text, parseLevel, &a.noiseDbfs);
    if (has("Harmonic2")) parsePairList(text, parseLevel, &a.harmonic2Db);
    if (has("Harmonic3")) parsePairList(text, parseLevel, &a.harmonic3Db);
    if (has("Crosstalk")) parsePairList(text, parseLevel, &a.crosstalkDb);
    if (has("DcOffset")) parsePairList(text, parseFinite, &a.dcOffset);
    if (has("ExtraDelay")) parsePairList(text, parseFrames, &a.extraDelay);
    if (has("NoiseSeed") && parseInt(text, &n) && n >= 0) a.noiseSeed = uint64_t(n);
    return c;
}

}  // namespace tg::simdevice
