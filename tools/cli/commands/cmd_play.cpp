/*
 * Streams a WAV file to a driver's outputs in chunks and turns what happened on the way into
 * reports and an exit status. runPlay checks the file and the options first, then opens the
 * driver, picks the outputs and fills a PlaybackPlan. Player pulls frames through a FrameSource
 * closure over the WavReader, and runStream drives it until the stream ends. The closures hold
 * references to runPlay's locals, which therefore have to outlive the stream.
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

// The most that one chunk holds, in the outputs' own bytes over all of them (as measure's
// copies): the tool keeps two chunks and the library a copy of each, so that a --chunk of
// billions of frames would ask for gigabytes.
constexpr int64_t kMostChunkBytes = int64_t(16) << 20;

// The chunk asked for, in whole periods and at least two: the tool learns that a queued chunk
// has begun only from the switch count, up to a switch after it began, which is too late to
// queue the next chunk behind a chunk of one period. At most kMostChunkBytes, and never less
// than the default chunk.
int32_t chunkFramesFor(Context& ctx, int64_t asked, const PlaybackPlan& plan) {
    const int64_t period = plan.periodFrames;
    int64_t bytesPerFrame = 0;
    for (const SampleFormat& f : plan.formats) bytesPerFrame += f.bytes;
    // The cap is the largest of three: two periods, 16 MiB rounded down to whole periods, and the
    // default chunk. With eight 4-byte outputs a frame takes 32 bytes, so 16777216 / 32 = 524288
    // frames; a period of 480 cuts that to 1092 * 480 = 524160. The inner max keeps a plan without
    // formats from dividing by zero.
    const int64_t most = std::max<int64_t>(
        {2 * period, kMostChunkBytes / std::max<int64_t>(1, bytesPerFrame) / period * period,
         defaultChunkFrames(plan.rate, plan.periodFrames)});
    // Rounds up, then caps: with a period of 512, asked 1000 gives (1000 + 511) / 512 = 2 periods,
    // 1024 frames, and asked 300 gives one period, raised to two, also 1024. The 64-bit operands
    // keep the sum from overflowing near the top of int32_t.
    const int64_t frames = std::min(std::max<int64_t>(2, (asked + period - 1) / period) * period, most);
    if (frames == asked) return int32_t(frames);
    ctx.err << "note: --chunk " << asked << " becomes " << frames << " frames: ";
    // Rounding goes upwards, so a result below the request can come from the cap alone.
    if (frames < asked)
        ctx.err << "a chunk holds at most 16 MiB of samples: " << frames << " frames of these outputs\n";
    else if (asked <= period)
        ctx.err << "chunks go over in whole periods of " << period
                << " frames, and at least two, so that the next one is queued while one still plays\n";
    else
        ctx.err << "chunks go over in whole periods of " << period << " frames\n";
    return int32_t(frames);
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
    std::vector<int> ports;
    if (args.has("channels")) {
        auto list = parseChannelList("--channels", args.options.at("channels"), error);
        if (!list) return usageError(ctx, error);
        if (list->size() != size_t(format.channels))
            return usageError(ctx, path + " has " + std::to_string(format.channels) +
                                       (format.channels == 1 ? " channel" : " channels") + ", but --channels names " +
                                       std::to_string(list->size()));
        ports = *list;
    }
    double rate = format.sampleRate;
    if (args.has("rate")) {
        auto r = parsePositive("--rate", args.options.at("rate"), error);
        if (!r) return usageError(ctx, error);
        rate = *r;
    }
    // 0 means that no --chunk was given; the plan then takes the default chunk.
    int32_t chunk = 0;
    if (args.has("chunk")) {
        auto c = parseInt("--chunk", args.options.at("chunk"), 1, error);
        if (!c) return usageError(ctx, error);
        chunk = *c;
    }

    DriverSession session(ctx);
    // Nothing above touches the driver, so a bad file or option ends the command before one is
    // opened.
    if (!session.open(args.positional[0]) || !session.setRate(rate)) return 1;
    const std::vector<Channel> outputs = queryChannels(ctx.api, false, ctx.api.GetOutputChannelCount());
    if (ports.empty()) {
        if (format.channels > int(outputs.size())) {
            ctx.err << "error: " << path << " has " << format.channels << " channels, more than the "
                    << outputs.size() << " outputs of driver \"" << session.name() << "\"\n";
            return 1;
        }
        std::string note;
        // firstChannels may give fewer ports than the file has channels, with the reason in note.
        // Playback goes on with those, and the source below drops the rest.
        ports = firstChannels(format.channels, false, note);
        if (!note.empty())
            ctx.err << "warning: only the first " << ports.size() << " of the file's " << format.channels
                    << " channels play: " << note << "\n";
    }
    // Has to pass before the plan is built: there the ports index outputs, and format is
    // dereferenced without a test.
    if (!checkSelectedChannels(outputs, false, ports, perChannelWidths(ctx.api), error)) {
        ctx.err << "error: " << error << "\n";
        return 1;
    }
    if (!session.prepare()) return 1;

    PlaybackPlan plan;
    plan.ports = ports;
    for (int port : ports) plan.formats.push_back(*outputs[size_t(port)].format);
    plan.rate = rate;
    plan.periodFrames = ctx.api.GetBufferSizePreferred();
    // chunkFramesFor reads formats, rate and periodFrames from the plan, so this field has to be
    // filled last.
    plan.chunkFrames = chunk > 0 ? chunkFramesFor(ctx, chunk, plan) : defaultChunkFrames(rate, plan.periodFrames);

    ctx.out << "playing " << path << " (" << describe(format) << ", " << format.channels << " ch, "
            << format.sampleRate << " Hz, " << secondsText(double(file.totalFrames()) / format.sampleRate)
            << " s) on \"" << session.name() << "\" outputs";
    for (size_t i = 0; i < ports.size(); ++i)
        ctx.out << (i ? "," : " ") << ports[i] << " (" << plan.formats[i].name << ")";
    ctx.out << ", in chunks of " << plan.chunkFrames << " frames\n";
    if (rate != format.sampleRate)
        ctx.out << "note: the driver runs at " << rate << " Hz; the file's samples are not resampled\n";

    const size_t fileChannels = size_t(format.channels);
    // Lives outside the closure so that its storage is reused from one read to the next.
    std::vector<double> all;
    // Gives interleaved frames with one sample per port and returns how many were read. When fewer
    // ports than file channels play, whole frames are read into all and their first samples
    // copied: with 4 file channels and 2 ports, channel 1 of frame 3 moves from all[13] to out[7].
    const FrameSource source = [&](size_t frames, std::vector<double>& out) {
        if (ports.size() == fileChannels) return file.read(frames, out);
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
    // Seconds at the driver's rate, unlike the length printed above, which uses the file's: 96000
    // frames of a 48000 Hz file run at 96000 Hz print as 2 s but last 1 s.
    parts.totalSeconds = double(file.totalFrames()) / rate;
    parts.peaks = [&player] { return player.peaks(); };
    // Without the option restartSession stays unset. A restart passes the rate again and checks
    // the outputs queried at the start anew, since the plan's ports and formats come from them.
    if (args.has("restart-on-reset"))
        parts.restartSession = [&] {
            return session.restart(rate) && checkChannelsAfterReset(ctx, outputs, ports);
        };
    const StreamResult result = runStream(ctx, progress, parts);
    // Runs however the stream ended, so that playback is stopped before the reports are made.
    ctx.api.StopPlayback();
    reportPlayback(ctx, player, plan);
    reportDriver(ctx, session.name());
    ctx.report["driver"]["outputs"] = selectionReport(outputs, ports);
    reportStream(ctx, result);
    reportPlayer(ctx, path, player, plan, file.totalFrames());
    if (result.end != StreamEnd::Done) return exitStatus(ctx, result, "playback");
    ctx.out << "played " << file.totalFrames() << " frames\n";
    // A stream that ran to its end can still be damaged, so the player's gaps count here. The 0
    // stands for lost capture frames, as nothing is recorded.
    return takeStatus(ctx, TakeDamage(result, player.gaps().size(), 0), args.has("allow-gaps"));
}

}  // namespace cli
