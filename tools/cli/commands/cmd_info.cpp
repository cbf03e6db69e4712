#include "commands/commands.h"
#include "driver/asio_errors.h"
#include "driver/channels.h"
#include "driver/driver_session.h"

namespace cli {
namespace {

void printChannels(Context& ctx, const std::vector<Channel>& channels) {
    for (const Channel& c : channels) {
        ctx.out << "  " << (c.isInput ? "input " : "output ") << c.index << ": ";
        if (c.result != 0) {
            ctx.out << "ASIOGetChannelInfo failed: " << asioErrorName(c.result) << "\n";
            continue;
        }
        ctx.out << "\"" << c.name << "\", group " << c.group << ", " << sampleTypeName(c.type);
        if (c.format) ctx.out << " (" << c.format->bytes << " bytes)";
        ctx.out << (c.active ? ", active" : ", inactive") << "\n";
    }
}

}  // namespace

int runInfo(Context& ctx, const ParsedArgs& args) {
    DriverSession session(ctx);
    if (!session.open(args.positional[0])) return 1;
    const TonegateApi& api = ctx.api;
    ctx.out << "driver \"" << session.name() << "\"\n"
            << "  channels: " << api.GetInputChannelCount() << " inputs, "
            << api.GetOutputChannelCount() << " outputs\n"
            << "  buffer sizes: min " << api.GetBufferSizeMin() << ", max " << api.GetBufferSizeMax()
            << ", preferred " << api.GetBufferSizePreferred() << " frames\n"
            << "  sample rate: " << api.GetCurrentSampleRate() << " Hz\n";
    printChannels(ctx, queryChannels(api, false, api.GetOutputChannelCount()));
    printChannels(ctx, queryChannels(api, true, api.GetInputChannelCount()));
    if (!session.prepare()) return 1;
    ctx.out << "  latencies: input " << api.GetInputLatency() << ", output " << api.GetOutputLatency()
            << " frames\n";
    return 0;
}

}  // namespace cli
