#include <cmath>
#include <cstdio>

#include "asio_errors.h"
#include "capture.h"
#include "channels.h"
#include "commands.h"
#include "delay_measure.h"
#include "driver_session.h"
#include "progress.h"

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
    if (!checkSelectedChannels(outputs, {*out}, error) || !checkSelectedChannels(inputs, {*in}, error)) {
        ctx.err << "error: " << error << "\n";
        return 1;
    }
    if (!session.prepare()) return 1;
    const double runRate = api.GetCurrentSampleRate();
    const int32_t period = api.GetBufferSizePreferred();
    const int32_t inLatency = api.GetInputLatency(), outLatency = api.GetOutputLatency();

    // The burst plays from the first period on; capture covers it, a second, and four times
    // the latency the driver reports.
    const std::vector<double> burst = makeNoiseBurst(kBurstFrames, kBurstLevel);
    const SampleFormat outFormat = *outputs[size_t(*out)].format;
    std::vector<uint8_t> played(burst.size() * size_t(outFormat.bytes));
    encodeSamples(outFormat, burst.data(), burst.size(), played.data(), size_t(outFormat.bytes));
    const int64_t captureFrames =
        int64_t(kBurstFrames) + std::llround(runRate) + 4 * int64_t(std::max(0, inLatency + outLatency));
    std::vector<std::vector<uint8_t>> captured;
    const int inWidth = directionWidth(inputs);
    if (armCapture(ctx, {*in}, inWidth, captureFrames, captured) != 0) return 1;
    const int32_t result = api.SetPlayBuffer(played.data(), int32_t(played.size()), *out);
    if (result != 0) {
        ctx.err << "error: SetPlayBuffer failed for output " << *out << ": " << asioErrorName(result) << "\n";
        return 1;
    }
    // Both start in the same buffer switch unless the driver switches between these two calls.
    api.StartCapture();
    api.StartPlayback();
    ctx.clock.start(runRate, period);
    if (waitForCapture(ctx, {*in}, double(captureFrames) / runRate, false) != 0) return 1;

    std::vector<double> received(static_cast<size_t>(captureFrames));
    decodeSamples(*inputs[size_t(*in)].format, captured[0].data(), size_t(inWidth), received.size(),
                  received.data());
    const DelayMeasurement m = measureDelay(burst, received);
    if (!m.found) {
        double peak = 0;
        for (double x : received) peak = std::fmax(peak, std::fabs(x));
        ctx.err << "error: the test signal from output " << *out << " did not come back on input "
                << *in << " (peak " << dbfs(peak) << " dBFS); is the loop connected?\n";
        return 1;
    }
    char level[64];
    const double gain = std::fabs(m.gainDb) < 0.05 ? 0.0 : m.gainDb;  // no "-0.0"
    std::snprintf(level, sizeof level, "%.1f dB (peak %.1f dBFS)", gain, m.peakDbfs);
    ctx.out << "loopback \"" << session.name() << "\" output " << *out << " -> input " << *in << " at "
            << runRate << " Hz, " << period << " frames per period\n"
            << "  measured round trip: " << m.lag << " frames (" << ms(double(m.lag), runRate) << ")\n"
            << "  driver latencies: input " << inLatency << " + output " << outLatency << " = "
            << inLatency + outLatency << " frames (" << ms(inLatency + outLatency, runRate) << ")\n"
            << "  level: " << level << (m.correlation < 0 ? ", polarity inverted" : "") << "\n";
    return 0;
}

}  // namespace cli
