#include <cmath>
#include <cstdio>

#include "analysis/delay_measure.h"
#include "commands/commands.h"
#include "driver/channels.h"
#include "driver/driver_session.h"
#include "files/figures.h"
#include "files/json_report.h"
#include "files/stream_report.h"
#include "stream/capture_sinks.h"
#include "stream/stream_loop.h"

namespace cli {
namespace {

constexpr size_t kBurstFrames = 4096;
constexpr double kBurstLevel = 0.5;  // -6 dBFS peak

std::string ms(double frames, double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", 1000 * frames / rate);
    return text;
}

}  // namespace

int runLoopback(Context& ctx, const ParsedArgs& args) {
    std::string error;
    if (!args.has("out") || !args.has("in")) return usageError(ctx, "loopback needs --out and --in");
    auto out = parseInt("--out", args.options.at("out"), 0, error);
    if (!out) return usageError(ctx, error);
    auto in = parseInt("--in", args.options.at("in"), 0, error);
    if (!in) return usageError(ctx, error);
    std::optional<double> rate;
    if (args.has("rate") && !(rate = parsePositive("--rate", args.options.at("rate"), error)))
        return usageError(ctx, error);

    DriverSession session(ctx);
    if (!session.open(args.positional[0])) return 1;
    if (rate && !session.setRate(*rate)) return 1;
    const TonegateApi& api = ctx.api;
    const std::vector<Channel> outputs = queryChannels(api, false, api.GetOutputChannelCount());
    const std::vector<Channel> inputs = queryChannels(api, true, api.GetInputChannelCount());
    const bool perChannel = perChannelWidths(api);
    if (!checkSelectedChannels(outputs, false, {*out}, perChannel, error) ||
        !checkSelectedChannels(inputs, true, {*in}, perChannel, error)) {
        ctx.err << "error: " << error << "\n";
        return 1;
    }
    if (!session.prepare()) return 1;
    const double runRate = api.GetCurrentSampleRate();
    const int32_t period = api.GetBufferSizePreferred();

    // The burst plays from the first period on; capture covers it, a second, and four times
    // the latency the driver reports.
    const std::vector<double> burst = makeNoiseBurst(kBurstFrames, kBurstLevel);
    const int64_t captureFrames = int64_t(kBurstFrames) + std::llround(runRate) +
                                  4 * int64_t(std::max(0, api.GetInputLatency() + api.GetOutputLatency()));
    PlaybackPlan plan;
    plan.ports = {*out};
    plan.formats = {*outputs[size_t(*out)].format};
    plan.rate = runRate;
    plan.periodFrames = period;
    plan.chunkFrames = int32_t(kBurstFrames);
    size_t sent = 0;
    const FrameSource source = [&](size_t frames, std::vector<double>& samples) {
        const size_t n = std::min(frames, burst.size() - sent);
        samples.assign(burst.begin() + long(sent), burst.begin() + long(sent + n));
        sent += n;
        return n;
    };
    DriverProgress progress(ctx, runRate, period);
    Player player(ctx, plan, source, kBurstFrames, progress);
    const SampleFormat inFormat = *inputs[size_t(*in)].format;
    MemorySink received({inFormat});
    std::unique_ptr<CaptureStream> capture =
        makeCaptureStream(ctx, {{*in, inFormat.bytes}}, captureFrames,
                          defaultChunkFrames(runRate, period), progress, received);
    if (!capture->arm() || !player.handOverFirst()) return 1;
    StreamParts parts;
    parts.player = &player;
    parts.capture = capture.get();
    parts.captureFrames = captureFrames;
    parts.totalSeconds = double(captureFrames) / runRate;
    parts.showProgress = false;
    const StreamResult result = runStream(ctx, progress, parts);
    ctx.api.StopPlayback();
    ctx.api.StopCapture();
    if (result.end != StreamEnd::Done) return exitStatus(ctx, result, "the measurement");

    // The driver may have come to other figures since Prepare.
    if (api.RefreshLatencies) api.RefreshLatencies();
    const int32_t inLatency = api.GetInputLatency(), outLatency = api.GetOutputLatency();
    reportDriver(ctx, session.name());
    ctx.report["driver"]["outputs"] = selectionReport(outputs, {*out});
    ctx.report["driver"]["inputs"] = selectionReport(inputs, {*in});
    reportStream(ctx, result);
    const DelayMeasurement m = measureDelay(burst, received.samples()[0]);
    if (!m.found) {
        double peak = 0;
        for (double x : received.samples()[0]) peak = std::fmax(peak, std::fabs(x));
        ctx.err << "error: the test signal from output " << *out << " did not come back on input "
                << *in << " (peak " << dbfs(peak) << " dBFS); is the loop connected?\n";
        return 1;
    }
    Report& trip = ctx.report["round_trip"];
    trip["measured_frames"] = m.lag;
    trip["measured_ms"] = 1000 * double(m.lag) / runRate;
    trip["perhaps_one_period_high"] = progress.counted() && result.startedBefore != result.startedAfter;
    trip["reported_frames"] = inLatency + outLatency;
    trip["reported_ms"] = 1000 * double(inLatency + outLatency) / runRate;
    trip["level_db"] = std::round(10 * m.gainDb) / 10;
    trip["peak_dbfs"] = std::round(10 * m.peakDbfs) / 10;
    trip["polarity_inverted"] = m.correlation < 0;
    char level[64];
    const double gain = std::fabs(m.gainDb) < 0.05 ? 0.0 : m.gainDb;  // no "-0.0"
    std::snprintf(level, sizeof level, "%.1f dB (peak %.1f dBFS)", gain, m.peakDbfs);
    ctx.out << "loopback \"" << session.name() << "\" output " << *out << " -> input " << *in << " at "
            << runRate << " Hz, " << period << " frames per period\n"
            << "  measured round trip: " << m.lag << " frames (" << ms(double(m.lag), runRate) << ")";
    if (progress.counted() && result.startedBefore != result.startedAfter)
        ctx.out << ", perhaps one period high (a buffer switch ran while the two were started)";
    ctx.out << "\n"
            << "  driver latencies: input " << inLatency << " + output " << outLatency << " = "
            << inLatency + outLatency << " frames (" << ms(inLatency + outLatency, runRate) << ")\n"
            << "  level: " << level << (m.correlation < 0 ? ", polarity inverted" : "") << "\n";
    const int64_t difference = int64_t(m.lag) - (inLatency + outLatency);
    trip["differs_by_frames"] = difference;
    if (difference != 0)
        ctx.out << "  the measured round trip is " << (difference > 0 ? difference : -difference) << " frames "
                << (difference > 0 ? "longer" : "shorter")
                << " than the driver reports: compensating by its latencies is off by that much\n";
    return takeStatus(ctx, TakeDamage(result, player.gaps().size(), 0), args.has("allow-gaps"));
}

}  // namespace cli
