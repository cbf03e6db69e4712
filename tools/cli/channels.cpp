#include "channels.h"

#include <cstring>

#include "asio_errors.h"

namespace cli {

std::vector<Channel> queryChannels(const TonegateApi& api, bool isInput, int count) {
    std::vector<Channel> channels;
    for (int i = 0; i < count; ++i) {
        TonegateChannelInfo info{};
        info.channel = i;
        info.isInput = isInput ? 1 : 0;
        Channel c;
        c.index = i;
        c.isInput = isInput;
        c.result = api.ASIOGetChannelInfo(&info);
        c.active = info.isActive != 0;
        c.group = info.channelGroup;
        c.type = info.type;
        c.name.assign(info.name, strnlen(info.name, sizeof info.name));
        if (c.result == 0) c.format = sampleFormat(info.type);
        channels.push_back(c);
    }
    return channels;
}

int directionWidth(const std::vector<Channel>& channels) {
    int width = 0;
    for (const Channel& c : channels)
        if (c.format) width = c.format->bytes;
    return width;
}

bool checkSelectedChannels(const std::vector<Channel>& channels, const std::vector<int>& selected,
                           std::string& error) {
    const char* direction = channels.empty() || !channels[0].isInput ? "output" : "input";
    const int width = directionWidth(channels);
    for (int k : selected) {
        if (k >= int(channels.size())) {
            error = std::string("there is no ") + direction + " channel " + std::to_string(k) +
                    " (the driver has " + std::to_string(channels.size()) + ")";
            return false;
        }
        const Channel& c = channels[size_t(k)];
        if (c.result != 0) {
            error = std::string("ASIOGetChannelInfo failed for ") + direction + " channel " +
                    std::to_string(k) + ": " + asioErrorName(c.result);
            return false;
        }
        if (!c.format) {
            error = std::string(direction) + " channel " + std::to_string(k) + " has sample " +
                    sampleTypeName(c.type) + ", which has no PCM layout";
            return false;
        }
        if (c.format->bytes != width) {
            error = std::string(direction) + " channel " + std::to_string(k) + " is " + c.format->name +
                    " (" + std::to_string(c.format->bytes) + " bytes), but the library moves " +
                    std::to_string(width) + " bytes per " + direction +
                    " sample, the width of the last " + direction + " channel";
            return false;
        }
    }
    return true;
}

}  // namespace cli
