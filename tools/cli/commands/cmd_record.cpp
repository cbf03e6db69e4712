/*
 * Records a set length from a driver's inputs into a WAV file. runRecord turns seconds into a
 * whole number of frames at the rate the driver reports, so that check has to wait until the
 * driver is open. Recording then looks after the file and makes the CaptureStream that runStream
 * drives, with no player in StreamParts. The exit status comes from the end of the recording first
 * and, if that went well, from the damage to the take.
 */
#include <cmath>
#include <sstream>

#include "commands/commands.h"
#include "driver/channels.h"
#include "driver/driver_session.h"
#include "files/figures.h"
#include "files/json_report.h"
#include "files/recording.h"
#include "files/stream_report.h"
#include "stream/capture_sinks.h"
#include "stream/stream_loop.h"

namespace cli {
namespace {

// 2^53: every frame count up to it is exact in a double, and its bytes fit in 64 bits.
constexpr double kMaxRecordingFrames = 9007199254740992.0;

}  // namespace

int runRecord(Context& ctx, const ParsedArgs& args) {
    std::string error;
    if (!args.has("seconds")) return usageError(ctx, "record needs --seconds");
    auto seconds = parsePositive("--seconds", args.options.at("seconds"), error);
    if (!seconds) return usageError(ctx, error);
    std::optional<double> rate;
    if (args.has("rate") && !(rate = parsePositive("--rate", args.options.at("rate"), error)))
        return usageError(ctx, error);
    std::optional<std::vector<int>> ports;
    if (args.has("channels") && !(ports = parseChannelList("--channels", args.options.at("channels"), error)))
        return usageError(ctx, error);

    DriverSession session(ctx);
    if (!session.open(args.positional[0])) return 1;
    if (rate && !session.setRate(*rate)) return 1;
    // Read back after the optional setRate, so that frame count, file and progress share the
    // driver's own figure whether or not --rate was given.
    const double runRate = ctx.api.GetCurrentSampleRate();
    // Whole frames at the driver's rate, from one to as many as every count of the take holds.
    const double wanted = std::round(*seconds * runRate);
    // 0.00001 s at 48000 Hz is 0.48 frames, rounds to 0 and is refused; 0.5 s at 44100 Hz gives
    // 22050. The upper limit is tested while the value is still a double, because casting one out
    // of range to int64_t would be undefined.
    if (wanted < 1 || wanted > kMaxRecordingFrames) {
        std::ostringstream why;
        why << "--seconds " << args.options.at("seconds")
            << (wanted < 1 ? " is less than one frame at " : " is too long: more than 2^53 frames at ") << runRate
            << " Hz";
        return usageError(ctx, why.str());
    }
    const std::vector<Channel> inputs = queryChannels(ctx.api, true, ctx.api.GetInputChannelCount());
    if (!ports) {
        std::string note;
        ports = firstChannels(int(inputs.size()), true, note);
        if (!note.empty()) ctx.err << "note: " << note << "\n";
    }
    if (ports->empty()) {
        ctx.err << "error: driver \"" << session.name() << "\" has no inputs\n";
        return 1;
    }
    if (!checkSelectedChannels(inputs, true, *ports, perChannelWidths(ctx.api), error)) {
        ctx.err << "error: " << error << "\n";
        return 1;
    }
    Recording recording(ctx, inputs, *ports, runRate);
    const std::string& path = args.positional[1];
    // Creating the file first means that a refused target ends the command before the driver is
    // prepared.
    if (!recording.create(path) || !session.prepare()) return 1;

    const int32_t period = ctx.api.GetBufferSizePreferred();
    const int64_t frames = int64_t(wanted);
    ctx.out << "recording " << frames << " frames at " << runRate << " Hz from \"" << session.name()
            << "\" inputs";
    for (size_t i = 0; i < ports->size(); ++i)
        ctx.out << (i ? "," : " ") << (*ports)[i] << " (" << recording.formats()[i].name << ")";
    ctx.out << " into " << path << " (" << describe(recording.fileFormat()) << ")\n";

    DriverProgress progress(ctx, runRate, period);
    std::unique_ptr<CaptureStream> capture = recording.capture(frames, progress);
    if (!capture->arm()) return 1;
    StreamParts parts;
    parts.capture = capture.get();
    parts.captureFrames = frames;
    parts.totalSeconds = double(frames) / runRate;
    parts.peaks = [&recording] { return recording.peaks(); };
    // The two closures belong together: the first brings the driver back and checks its inputs
    // against those chosen, the second makes a stream for the frames still to come, from the same
    // Recording.
    if (args.has("restart-on-reset")) {
        parts.restartSession = [&] {
            return session.restart(runRate) && checkChannelsAfterReset(ctx, inputs, *ports);
        };
        parts.recapture = [&](int64_t left) { return recording.capture(left, progress); };
    }
    const StreamResult result = runStream(ctx, progress, parts);
    reportDriver(ctx, session.name());
    ctx.report["driver"]["inputs"] = selectionReport(inputs, *ports);
    reportStream(ctx, result);
    const int status = recording.end(result, *parts.capture);
    if (status != kExitDone) return status;
    // The 0 stands for playback gaps, which a take without a player cannot have.
    return takeStatus(ctx, TakeDamage(result, 0, recording.lostFrames()), args.has("allow-gaps"));
}

}  // namespace cli
