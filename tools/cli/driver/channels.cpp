#include "driver/channels.h"

#include <cstring>

#include "driver/asio_errors.h"

namespace cli {
namespace {

const char* directionName(bool isInput) { return isInput ? "input" : "output"; }

std::string portLimitText(bool isInput) {
    return "this " + std::to_string(kPortsPerDirection) + "-bit tonegate.dll has " +
           std::to_string(kPortsPerDirection) + " " + directionName(isInput) + " ports (" +
           directionName(isInput) + "s 0 to " + std::to_string(kPortsPerDirection - 1) + ")";
}

}  // namespace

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

bool perChannelWidths(const TonegateApi& api) { return api.GetSwitchCount != nullptr; }

int directionWidth(const std::vector<Channel>& channels) {
    int width = 0;
    for (const Channel& c : channels)
        if (c.format) width = c.format->bytes;
    return width;
}

bool checkSelectedChannels(const std::vector<Channel>& channels, bool isInput, const std::vector<int>& selected,
                           bool perChannel, std::string& error) {
    const std::string direction = directionName(isInput);
    const int width = directionWidth(channels);
    for (int k : selected) {
        if (k >= int(channels.size())) {
            error = "there is no " + direction + " channel " + std::to_string(k) +
                    " (the driver has " + std::to_string(channels.size()) + ")";
            return false;
        }
        if (k >= kPortsPerDirection) {
            error = direction + " " + std::to_string(k) + " is out of reach: " + portLimitText(isInput);
            return false;
        }
        const Channel& c = channels[size_t(k)];
        if (c.result != 0) {
            error = "ASIOGetChannelInfo failed for " + direction + " channel " + std::to_string(k) +
                    ": " + asioErrorName(c.result);
            return false;
        }
        if (!c.format) {
            error = direction + " channel " + std::to_string(k) + " has sample " +
                    sampleTypeName(c.type) + ", which has no PCM layout";
            return false;
        }
        if (!perChannel && c.format->bytes != width) {
            error = direction + " channel " + std::to_string(k) + " is " + c.format->name + " (" +
                    std::to_string(c.format->bytes) + " bytes), but this tonegate.dll moves " +
                    std::to_string(width) + " bytes per " + direction + " sample, the width of the last " +
                    direction + " channel";
            return false;
        }
    }
    return true;
}

bool checkChannelsAfterReset(Context& ctx, const std::vector<Channel>& before, const std::vector<int>& selected) {
    if (before.empty()) return true;
    const bool isInput = before[0].isInput;
    const int count = isInput ? ctx.api.GetInputChannelCount() : ctx.api.GetOutputChannelCount();
    const std::vector<Channel> now = queryChannels(ctx.api, isInput, count);
    for (int k : selected) {
        const size_t i = size_t(k);
        if (i < now.size() && now[i].result == 0 && now[i].type == before[i].type && now[i].name == before[i].name)
            continue;
        std::string change = " is gone";
        if (i < now.size() && now[i].result == 0 && now[i].type != before[i].type)
            change = " is " + sampleTypeName(now[i].type) + ", not " + sampleTypeName(before[i].type);
        else if (i < now.size() && now[i].result == 0)
            change = " is named \"" + now[i].name + "\", not \"" + before[i].name + "\"";
        ctx.err << "error: after the reset, " << directionName(isInput) << " channel " << k << change
                << ": the stream cannot go on\n";
        return false;
    }
    return true;
}

std::vector<int> firstChannels(int count, bool isInput, std::string& note) {
    std::vector<int> channels;
    for (int k = 0; k < count && k < kPortsPerDirection; ++k) channels.push_back(k);
    note.clear();
    if (count > kPortsPerDirection)
        note = "the driver has " + std::to_string(count) + " " + directionName(isInput) +
               "s, but " + portLimitText(isInput) + ": using those";
    return channels;
}

}  // namespace cli
