// The driver's channels as ASIOGetChannelInfo reports them, the sample width at which the
// library moves each, and the checks of a channel selection against them and against the
// library's ports.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/context.h"
#include "driver/sample_format.h"

namespace cli {

// Ports per direction of the tonegate.dll that this tool loads (the DLL of its own bitness):
// channels from this number on cannot be reached.
constexpr int kPortsPerDirection = TONEGATE_PROFILE;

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

// Whether the library moves each channel at its own sample width. DLLs that report their switch
// count do; older ones move every channel of a direction at one width, that of the last channel
// whose type has one, so channels of another width cannot be served by them.
bool perChannelWidths(const TonegateApi& api);

// The width of the last channel whose query succeeded and whose type has a width; 0 when there
// is none.
int directionWidth(const std::vector<Channel>& channels);

// Checks that every channel of `selected` among a direction's channels (inputs or outputs, of
// which there may be none) exists, has a port in this build and can be converted; on failure
// returns false with the reason in error.
bool checkSelectedChannels(const std::vector<Channel>& channels, bool isInput, const std::vector<int>& selected,
                           bool perChannelWidths, std::string& error);

// After the driver was loaded anew: true when the selected channels still have the names and
// types they had (in `before`); otherwise false after reporting the change.
bool checkChannelsAfterReset(Context& ctx, const std::vector<Channel>& before, const std::vector<int>& selected);

// Channels 0 to count - 1, as far as the ports reach: the default selection. When the ports
// do not reach them all, note says so.
std::vector<int> firstChannels(int count, bool isInput, std::string& note);

}  // namespace cli
