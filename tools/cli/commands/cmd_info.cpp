#include <nlohmann/json.hpp>

#include "commands/commands.h"
#include "commands/exit_status.h"
#include "driver/asio_errors.h"
#include "driver/channels.h"
#include "driver/driver_session.h"
#include "files/json_report.h"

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
    const std::vector<Channel> outputs = queryChannels(api, false, api.GetOutputChannelCount());
    const std::vector<Channel> inputs = queryChannels(api, true, api.GetInputChannelCount());
    printChannels(ctx, outputs);
    printChannels(ctx, inputs);
    Report& d = ctx.report["driver"];
    d["name"] = session.name();
    d["sample_rate"] = api.GetCurrentSampleRate();
    d["buffer_sizes"] = {{"min", api.GetBufferSizeMin()},
                         {"max", api.GetBufferSizeMax()},
                         {"preferred", api.GetBufferSizePreferred()}};
    d["outputs"] = channelsReport(outputs);
    d["inputs"] = channelsReport(inputs);
    if (!session.prepare()) return kExitFailed;
    // As the driver knows them once it runs: Prepare reads them after the start.
    d["latencies"] = {{"input", api.GetInputLatency()}, {"output", api.GetOutputLatency()}};
    ctx.out << "  latencies: input " << api.GetInputLatency() << ", output " << api.GetOutputLatency()
            << " frames\n";
    return kExitDone;
}

}  // namespace cli
