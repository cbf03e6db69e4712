/*
 * Plays a WAV file on a driver's outputs. The file and the options are checked first; then the
 * driver is opened, its rate set, the outputs chosen and checked, and the session prepared. A
 * FrameSource draws frames from the reader for the Player, which shares one DriverProgress with
 * the stream loop. The first chunk has to be handed over before runStream is called. Once the
 * stream has ended, for whatever reason, playback is stopped and the report filled in before the
 * exit status is chosen.
 */
#include <algorithm>

#include "commands/commands.h"
#include "driver/channels.h"
#include "driver/driver_session.h"
#include "files/figures.h"
#include "files/json_report.h"
#include "files/stream_report.h"
#include "files/wav_file.h"
#include "stream/stream_loop.h"

namespace cli {
namespace {

// The chunk asked for, in whole periods and at least two: the tool learns that a queued chunk
// has begun only from the switch count, up to a switch after it began, which is too late to
// queue the next chunk behind a chunk of one period.
int32_t chunkFramesFor(Context& ctx, int32_t asked, int32_t period) {
    // Rounds up to whole periods. With a period of 256, 1000 asked gives 1255 / 256 = 4 periods,
    // or 1024 frames; 100 asked gives 1 period, which the minimum raises to 2, or 512 frames.
    const int32_t periods = std::max<int32_t>(2, (asked + period - 1) / period);
    const int32_t frames = periods * period;
    // A request that already fits, such as 512 with a period of 256, passes without a note.
    if (frames == asked) return frames;
    ctx.err << "note: --chunk " << asked << " becomes " << frames << " frames: ";
    // Up to one period it is the minimum of two that changed the request, so the note gives that
    // reason; above it, rounding alone did.
    if (asked <= period)
        ctx.err << "chunks go over in whole periods of " << period
                << " frames, and at least two, so that the next one is queued while one still plays\n";
    else
        ctx.err << "chunks go over in whole periods of " << period << " frames\n";
    return frames;
}

}  // namespace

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
    warnIfCutShort(ctx, path, file);
    // Stays empty without --channels, which marks that the outputs are chosen once the driver is
    // open and its outputs are known.
    std::vector<int> ports;
    if (args.has("channels")) {
        auto list = parseChannelList("--channels", args.options.at("channels"), error);
        if (!list) return usageError(ctx, error);
        // A list given by hand must match the file's channel count exactly; the default choice
        // further down may play fewer channels with a warning.
        if (list->size() != size_t(format.channels))
            return usageError(ctx, path + " has " + std::to_string(format.channels) +
                                       " channels, but --channels names " + std::to_string(list->size()));
        ports = *list;
    }
    double rate = format.sampleRate;
    if (args.has("rate")) {
        auto r = parsePositive("--rate", args.options.at("rate"), error);
        if (!r) return usageError(ctx, error);
        rate = *r;
    }
    // 0 stands for no --chunk, since parseInt is given 1 as the smallest value.
    int32_t chunk = 0;
    if (args.has("chunk")) {
        auto c = parseInt("--chunk", args.options.at("chunk"), 1, error);
        if (!c) return usageError(ctx, error);
        chunk = *c;
    }

    DriverSession session(ctx);
    if (!session.open(args.positional[0]) || !session.setRate(rate)) return 1;
    const std::vector<Channel> outputs = queryChannels(ctx.api, false, ctx.api.GetOutputChannelCount());
    if (ports.empty()) {
        // More channels than the driver has outputs is an error, while a shortening by
        // firstChannels gives only a warning, and the source below then drops the surplus
        // channels.
        if (format.channels > int(outputs.size())) {
            ctx.err << "error: " << path << " has " << format.channels << " channels, more than the "
                    << outputs.size() << " outputs of driver \"" << session.name() << "\"\n";
            return 1;
        }
        std::string note;
        ports = firstChannels(format.channels, false, note);
        if (!note.empty())
            ctx.err << "warning: only the first " << ports.size() << " of the file's " << format.channels
                    << " channels play: " << note << "\n";
    }
    if (!checkSelectedChannels(outputs, ports, perChannelWidths(ctx.api), error)) {
        ctx.err << "error: " << error << "\n";
        return 1;
    }
    if (!session.prepare()) return 1;

    PlaybackPlan plan;
    plan.ports = ports;
    // Indexing by port and reading the format come after checkSelectedChannels has accepted the
    // list; the formats keep the order of the ports.
    for (int port : ports) plan.formats.push_back(*outputs[size_t(port)].format);
    plan.rate = rate;
    plan.periodFrames = ctx.api.GetBufferSizePreferred();
    plan.chunkFrames = chunk > 0 ? chunkFramesFor(ctx, chunk, plan.periodFrames)
                                 : defaultChunkFrames(rate, plan.periodFrames);

    // The length shown uses the file's own rate, while totalSeconds below uses the driver's: 48000
    // frames of a 48000 Hz file show as 1 s but take 0.5 s at 96000 Hz.
    ctx.out << "playing " << path << " (" << describe(format) << ", " << format.channels << " ch, "
            << format.sampleRate << " Hz, " << secondsText(double(file.totalFrames()) / format.sampleRate)
            << " s) on \"" << session.name() << "\" outputs";
    for (size_t i = 0; i < ports.size(); ++i)
        ctx.out << (i ? "," : " ") << ports[i] << " (" << plan.formats[i].name << ")";
    ctx.out << ", in chunks of " << plan.chunkFrames << " frames\n";
    if (rate != format.sampleRate)
        ctx.out << "note: the driver runs at " << rate << " Hz; the file's samples are not resampled\n";

    const size_t fileChannels = size_t(format.channels);
    std::vector<double> all;
    const FrameSource source = [&](size_t frames, std::vector<double>& out) {
        if (ports.size() == fileChannels) return file.read(frames, out);
        // The file is read at its full width and then narrowed. With 10 file channels and 8 ports,
        // channel 3 of frame 2 moves from all[23] to out[19]. The buffer is kept outside the
        // lambda, so its memory is reused between calls.
        const size_t got = file.read(frames, all);  // the first ports.size() channels play
        out.resize(got * ports.size());
        for (size_t i = 0; i < got; ++i)
            for (size_t c = 0; c < ports.size(); ++c) out[i * ports.size() + c] = all[i * fileChannels + c];
        return got;
    };
    DriverProgress progress(ctx, rate, plan.periodFrames);
    Player player(ctx, plan, source, file.totalFrames(), progress);
    if (!player.handOverFirst()) return 1;
    StreamParts parts;
    parts.player = &player;
    parts.totalSeconds = double(file.totalFrames()) / rate;
    parts.peaks = [&player] { return player.peaks(); };
    // After a reset the rate is set again and the outputs are compared with the list queried at
    // the start, on which the plan's formats rest.
    if (args.has("restart-on-reset"))
        parts.restartSession = [&] {
            return session.restart(rate) && checkChannelsAfterReset(ctx, outputs, ports);
        };
    const StreamResult result = runStream(ctx, progress, parts);
    ctx.api.StopPlayback();
    // These reports come before the check of how the stream ended, so an interrupted playback is
    // described in them as well.
    reportPlayback(ctx, player, plan);
    reportDriver(ctx, session.name());
    ctx.report["driver"]["outputs"] = selectionReport(outputs, ports);
    reportStream(ctx, result);
    reportPlayer(ctx, path, player, plan, file.totalFrames());
    if (result.end != StreamEnd::Done) return exitStatus(ctx, result, "playback");
    ctx.out << "played " << file.totalFrames() << " frames\n";
    // The 0 is for lost recorded frames, of which playback has none.
    return takeStatus(ctx, TakeDamage(result, player.gaps().size(), 0), args.has("allow-gaps"));
}

}  // namespace cli
