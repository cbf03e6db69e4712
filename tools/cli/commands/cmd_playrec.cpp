/*
 * Plays a WAV file and records inputs in the same driver session, then tells how the two line up
 * in time. runPlayrec settles file, channels and rate, creates the recording before the driver is
 * prepared, and sizes the capture from the latencies known after that. Player feeds the outputs
 * while a CaptureStream from Recording takes the inputs; runStream drives both through
 * StreamParts, and they share one DriverProgress. The switch counts in its result let
 * reportAlignment say whether both started in the same buffer switch.
 */
#include <cmath>

#include "commands/commands.h"
#include "driver/channels.h"
#include "driver/driver_session.h"
#include "files/figures.h"
#include "files/json_report.h"
#include "files/recording.h"
#include "files/recording_file.h"
#include "files/stream_report.h"
#include "files/wav_file.h"
#include "stream/stream_loop.h"

namespace cli {
namespace {

// How frame 0 of the recording lines up with the first played frame. Capture starts first,
// so the recording begins in the switch in which playback begins or one period before it.
void reportAlignment(Context& ctx, const DriverProgress& progress, const StreamResult& result,
                     const std::string& path) {
    const int32_t period = progress.periodFrames();
    // The latencies stand here as the driver reports them, without the clamp to zero that the
    // capture length uses.
    const int32_t roundTrip = ctx.api.GetInputLatency() + ctx.api.GetOutputLatency();
    ctx.out << "alignment: ";
    // The two counts are taken around the start: equal ones, say 7 and 7, mean that no switch fell
    // between capture and playback, while 7 and 8 leave one period in doubt. Without a working
    // count the equality proves nothing, hence the test of counted() first.
    if (progress.counted() && result.startedBefore == result.startedAfter)
        ctx.out << "capture and playback started in the same buffer switch: frame 0 of " << path
                << " was captured as the first frame went out";
    else if (progress.counted())
        ctx.out << "a buffer switch ran while capture and playback were started: " << path
                << " may begin one period (" << period << " frames) before the playback";
    else
        ctx.out << "capture was started right before playback: " << path
                << " begins with the playback or one period (" << period << " frames) before it";
    ctx.out << "; the driver reports a round trip of " << roundTrip << " frames (input + output latency)\n";
    // same_switch is false both when a switch fell in between and when nothing was counted, so a
    // reader of the report needs counted to tell the two apart.
    ctx.report["alignment"] = {{"counted", progress.counted()},
                               {"same_switch", progress.counted() && result.startedBefore == result.startedAfter},
                               {"period_frames", period},
                               {"reported_round_trip_frames", roundTrip}};
}

}  // namespace

int runPlayrec(Context& ctx, const ParsedArgs& args) {
    const std::string& source = args.positional[1];
    const std::string& target = args.positional[2];
    std::string error;
    // Comes before anything is opened: the finished recording takes the target's place and would
    // replace the file being played.
    if (sameFile(source, target)) {
        ctx.err << "error: " << target << " is the file to play: the recording needs another name\n";
        return kExitFailed;
    }
    WavReader file;
    if (!file.open(source, error)) {
        ctx.err << "error: " << error << "\n";
        return 1;
    }
    const WavFormat& format = file.format();
    if (file.totalFrames() == 0) {
        ctx.err << "error: " << source << " holds no samples\n";
        return 1;
    }
    warnIfCutShort(ctx, source, file);
    // An empty optional means that the option was not given; its default is chosen once the
    // driver's channels are known.
    std::optional<std::vector<int>> outs, ins;
    if (args.has("out")) {
        if (!(outs = parseChannelList("--out", args.options.at("out"), error))) return usageError(ctx, error);
        if (outs->size() != size_t(format.channels))
            return usageError(ctx, source + " has " + std::to_string(format.channels) +
                                       (format.channels == 1 ? " channel" : " channels") + ", but --out names " +
                                       std::to_string(outs->size()));
    }
    if (args.has("in") && !(ins = parseChannelList("--in", args.options.at("in"), error)))
        return usageError(ctx, error);
    double rate = format.sampleRate;
    if (args.has("rate")) {
        auto r = parsePositive("--rate", args.options.at("rate"), error);
        if (!r) return usageError(ctx, error);
        rate = *r;
    }

    DriverSession session(ctx);
    if (!session.open(args.positional[0]) || !session.setRate(rate)) return 1;
    const std::vector<Channel> outputs = queryChannels(ctx.api, false, ctx.api.GetOutputChannelCount());
    const std::vector<Channel> inputs = queryChannels(ctx.api, true, ctx.api.GetInputChannelCount());
    std::string note;
    if (!outs) {
        // Unlike play, this refuses a file with more channels than the ports reach. The source
        // below hands the file's frames on unchanged, so there has to be one output per file
        // channel.
        if (format.channels > int(outputs.size()) || format.channels > kPortsPerDirection) {
            ctx.err << "error: " << source << " has " << format.channels << " channels, more than the "
                    << std::min<size_t>(outputs.size(), kPortsPerDirection) << " outputs that driver \""
                    << session.name() << "\" offers here\n";
            return 1;
        }
        outs = firstChannels(format.channels, false, note);
    }
    if (!ins) {
        ins = firstChannels(int(inputs.size()), true, note);
        if (!note.empty()) ctx.err << "note: " << note << "\n";
    }
    // A driver without inputs yields an empty default list, which is caught here before a
    // recording without channels is set up.
    if (ins->empty()) {
        ctx.err << "error: driver \"" << session.name() << "\" has no inputs\n";
        return 1;
    }
    const bool perChannel = perChannelWidths(ctx.api);
    // Both directions have to pass before the plan indexes outputs and dereferences format. The ||
    // stops at the first failure, so error holds the message of that one.
    if (!checkSelectedChannels(outputs, false, *outs, perChannel, error) ||
        !checkSelectedChannels(inputs, true, *ins, perChannel, error)) {
        ctx.err << "error: " << error << "\n";
        return 1;
    }
    Recording recording(ctx, inputs, *ins, rate);
    // The target is created first, so a name that cannot be written ends the command before the
    // driver is prepared. Preparing in turn has to precede the plan, which reads the buffer size,
    // and the latencies below.
    if (!recording.create(target) || !session.prepare()) return 1;

    PlaybackPlan plan;
    plan.ports = *outs;
    for (int port : *outs) plan.formats.push_back(*outputs[size_t(port)].format);
    plan.rate = rate;
    plan.periodFrames = ctx.api.GetBufferSizePreferred();
    plan.chunkFrames = defaultChunkFrames(rate, plan.periodFrames);
    // The file, the round trip, and the period by which the recording may begin early. The
    // latencies are those that Prepare read once the driver ran.
    const int64_t roundTrip = std::max(0, ctx.api.GetInputLatency()) + std::max(0, ctx.api.GetOutputLatency());
    // With 48000 frames in the file, latencies of 300 and 340 and a period of 512, this is 48000 +
    // 640 + 512 = 49152 frames. A negative latency was counted as 0 above, so it cannot shorten
    // the take.
    const int64_t frames = int64_t(file.totalFrames()) + roundTrip + plan.periodFrames;

    ctx.out << "playing " << source << " (" << describe(format) << ", " << format.channels << " ch, "
            << secondsText(double(file.totalFrames()) / format.sampleRate) << " s) on outputs";
    for (size_t i = 0; i < outs->size(); ++i) ctx.out << (i ? "," : " ") << (*outs)[i];
    ctx.out << " of \"" << session.name() << "\" at " << rate << " Hz while recording inputs";
    for (size_t i = 0; i < ins->size(); ++i) ctx.out << (i ? "," : " ") << (*ins)[i];
    ctx.out << " into " << target << " (" << describe(recording.fileFormat()) << ", " << frames
            << " frames: the file and the round trip)\n";

    DriverProgress progress(ctx, rate, plan.periodFrames);
    const FrameSource read = [&file](size_t n, std::vector<double>& out) { return file.read(n, out); };
    Player player(ctx, plan, read, file.totalFrames(), progress);
    // This pointer keeps ownership of the stream; parts gets a bare pointer to it, so it has to
    // live through runStream and the end of the recording.
    std::unique_ptr<CaptureStream> capture = recording.capture(frames, progress);
    // Capture is armed before the first chunk goes over, and the || keeps that order and skips the
    // hand-over when arming fails. Reversed, playback could begin ahead of frame 0 of the
    // recording.
    if (!capture->arm() || !player.handOverFirst()) return 1;
    StreamParts parts;
    parts.player = &player;
    parts.capture = capture.get();
    parts.captureFrames = frames;
    // Covers the played file alone, without the round trip and the period for which the capture
    // runs on.
    parts.totalSeconds = double(file.totalFrames()) / rate;
    parts.peaks = [&recording] { return recording.peaks(); };
    if (args.has("restart-on-reset")) {
        // Both directions are checked against the channels chosen at the start, since the plan and
        // the recording were built from them; a mismatch in either makes the restart fail.
        parts.restartSession = [&] {
            return session.restart(rate) && checkChannelsAfterReset(ctx, outputs, *outs) &&
                   checkChannelsAfterReset(ctx, inputs, *ins);
        };
        // left is the number of frames that the new stream has to take. It comes from the same
        // Recording, so the take goes on in one file.
        parts.recapture = [&](int64_t left) { return recording.capture(left, progress); };
    }
    const StreamResult result = runStream(ctx, progress, parts);
    ctx.api.StopPlayback();
    reportPlayback(ctx, player, plan);
    // Latencies can change while the driver runs or restarts, so they are read again. Growth from
    // 640 to 700 frames warns that the last 60 may be missing; a smaller round trip still fits the
    // planned length and needs no warning.
    const int64_t roundTripNow = std::max(0, ctx.api.GetInputLatency()) + std::max(0, ctx.api.GetOutputLatency());
    if (roundTripNow > roundTrip)
        ctx.err << "warning: the driver's round trip grew to " << roundTripNow
                << " frames during the take, after the recording's length was planned with " << roundTrip
                << ": its last " << roundTripNow - roundTrip << " frames of response may be missing\n";
    reportDriver(ctx, session.name());
    ctx.report["driver"]["outputs"] = selectionReport(outputs, *outs);
    ctx.report["driver"]["inputs"] = selectionReport(inputs, *ins);
    reportStream(ctx, result);
    reportPlayer(ctx, source, player, plan, file.totalFrames());
    const int status = recording.end(result, *parts.capture);
    // A recording that did not end well returns its own status, before any alignment is claimed
    // for it.
    if (status != kExitDone) return status;
    reportAlignment(ctx, progress, result, target);
    // Damage counts from both sides: gaps in the playback and frames lost in the capture.
    return takeStatus(ctx, TakeDamage(result, player.gaps().size(), recording.lostFrames()),
                      args.has("allow-gaps"));
}

}  // namespace cli
