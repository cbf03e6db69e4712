// What a report says besides the figures: the run's settings, the driver and the card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace analysis {

struct ChannelPair {
    int output = 0;
    int input = 0;
};

struct CardInfo {
    std::string manufacturer, product, serial, release;
};

struct RunInfo {
    std::string name;                 // title of the run: the unit's serial number, or the driver
    std::string toolName = "tonegate-cli";
    std::string toolVersion;
    std::string libraryPath;
    std::optional<std::string> libraryVersion;  // the DLL's version resource, where it has one
    std::string driver;
    double rate = 0;
    int32_t bufferFrames = 0;
    int32_t inputLatencyFrames = 0, outputLatencyFrames = 0;
    std::optional<CardInfo> card;     // exactly one card attached
    std::vector<ChannelPair> pairs;   // [pair]: its output and input channel
    std::string limitsFile;           // empty: no limits
    std::string startedUtc;           // ISO 8601
};

// "OUT:IN".
std::string pairLabel(const ChannelPair& pair);
std::vector<std::string> pairLabels(const RunInfo& run);

}  // namespace analysis
