#include <numeric>

#include "channels.h"
#include "commands.h"
#include "driver_session.h"
#include "playback.h"
#include "wav_file.h"

namespace cli {

int runPlay(Context& ctx, const ParsedArgs& args) {
    const std::string& path = args.positional[1];
    std::string error;
    WavReader file;
    if (!file.open(path, error)) {
        ctx.err << "error: " << error << "\n";
        return 1;
    }
    const WavFormat& format = file.format();
    if (file.totalFrames() == 0) {
        ctx.err << "error: " << path << " holds no samples\n";
        return 1;
    }
    std::vector<int> ports(size_t(format.channels));
    std::iota(ports.begin(), ports.end(), 0);
    if (args.has("channels")) {
        auto list = parseChannelList(args.options.at("channels"), error);
        if (!list) return usageError(ctx, error);
        if (list->size() != ports.size())
            return usageError(ctx, path + " has " + std::to_string(ports.size()) +
                                       " channels, but --channels names " + std::to_string(list->size()));
        ports = *list;
    }
    double rate = format.sampleRate;
    if (args.has("rate")) {
        auto r = parsePositive("--rate", args.options.at("rate"), error);
        if (!r) return usageError(ctx, error);
        rate = *r;
    }
    int32_t chunk = 0;
    if (args.has("chunk")) {
        auto c = parseInt("--chunk", args.options.at("chunk"), 1, error);
        if (!c) return usageError(ctx, error);
        chunk = *c;
    }

    DriverSession session(ctx);
    if (!session.open(args.positional[0]) || !session.setRate(rate)) return 1;
    const std::vector<Channel> outputs = queryChannels(ctx.api, false, ctx.api.GetOutputChannelCount());
    if (!checkSelectedChannels(outputs, ports, error)) {
        ctx.err << "error: " << error << "\n";
        return 1;
    }
    if (!session.prepare()) return 1;

    PlaybackPlan plan;
    plan.ports = ports;
    for (int port : ports) plan.formats.push_back(*outputs[size_t(port)].format);
    plan.rate = rate;
    plan.periodFrames = ctx.api.GetBufferSizePreferred();
    plan.chunkFrames = chunk > 0 ? (chunk + plan.periodFrames - 1) / plan.periodFrames * plan.periodFrames
                                 : defaultChunkFrames(rate, plan.periodFrames);

    ctx.out << "playing " << path << " (" << describe(format) << ", " << format.channels << " ch, "
            << format.sampleRate << " Hz, " << double(file.totalFrames()) / format.sampleRate
            << " s) on \"" << session.name() << "\" outputs";
    for (size_t i = 0; i < ports.size(); ++i)
        ctx.out << (i ? "," : " ") << ports[i] << " (" << plan.formats[i].name << ")";
    ctx.out << "\n";
    if (rate != format.sampleRate)
        ctx.out << "note: the driver runs at " << rate << " Hz; the file's samples are not resampled\n";

    const FrameSource source = [&file](size_t frames, std::vector<double>& out) {
        return file.read(frames, out);
    };
    if (playChunked(ctx, plan, source, file.totalFrames()) != 0) return 1;
    ctx.out << "played " << file.totalFrames() << " frames\n";
    return 0;
}

}  // namespace cli
