// The driver's channels as ASIOGetChannelInfo reports them, and the one sample width per
// direction that the library moves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "context.h"
#include "sample_format.h"

namespace cli {

struct Channel {
    int index = 0;
    bool isInput = false;
    int32_t result = 0;  // of ASIOGetChannelInfo
    bool active = false;
    int32_t group = 0;
    int32_t type = 0;
    std::string name;
    std::optional<SampleFormat> format;  // none for a type without a PCM layout
};

// The channels 0 to count - 1 of one direction.
std::vector<Channel> queryChannels(const TonegateApi& api, bool isInput, int count);

// The width the library uses for every channel of the direction: that of the last channel
// whose query succeeded and whose type has a width; 0 when there is none.
int directionWidth(const std::vector<Channel>& channels);

// Checks that every channel of `selected` exists and can be converted at the direction's
// width; on failure returns false with the reason in error.
bool checkSelectedChannels(const std::vector<Channel>& channels, const std::vector<int>& selected,
                           std::string& error);

}  // namespace cli
