#include <cmath>
#include <cstdio>
#include <numeric>

#include "capture.h"
#include "channels.h"
#include "commands.h"
#include "driver_session.h"
#include "wav_file.h"

namespace cli {
namespace {

// The WAV format that holds every selected channel without loss: float when one of them is,
// otherwise integers of the most significant bits among them.
WavFormat fileFormatFor(const std::vector<SampleFormat>& formats, uint32_t rate) {
    bool anyFloat = false;
    int intBits = 0, floatBits = 0;
    for (const SampleFormat& f : formats) {
        if (f.kind == SampleKind::Float)
            anyFloat = true, floatBits = std::max(floatBits, f.bits);
        else
            intBits = std::max(intBits, f.bits);
    }
    if (!anyFloat) return wavFormatFor(int(formats.size()), rate, SampleKind::Int, intBits);
    const int bits = floatBits == 64 || intBits > 24 ? 64 : 32;
    return wavFormatFor(int(formats.size()), rate, SampleKind::Float, bits);
}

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
    if (args.has("channels") && !(ports = parseChannelList(args.options.at("channels"), error)))
        return usageError(ctx, error);

    DriverSession session(ctx);
    if (!session.open(args.positional[0])) return 1;
    if (rate && !session.setRate(*rate)) return 1;
    const double runRate = ctx.api.GetCurrentSampleRate();
    const std::vector<Channel> inputs = queryChannels(ctx.api, true, ctx.api.GetInputChannelCount());
    if (!ports) {
        ports.emplace(inputs.size());
        std::iota(ports->begin(), ports->end(), 0);
    }
    if (ports->empty()) {
        ctx.err << "error: driver \"" << session.name() << "\" has no inputs\n";
        return 1;
    }
    if (!checkSelectedChannels(inputs, *ports, error)) {
        ctx.err << "error: " << error << "\n";
        return 1;
    }
    std::vector<SampleFormat> formats;
    for (int port : *ports) formats.push_back(*inputs[size_t(port)].format);
    const WavFormat fileFormat = fileFormatFor(formats, uint32_t(std::lround(runRate)));
    const std::string& path = args.positional[1];
    // Once created, the file is removed again on failure (after the writer has closed it).
    struct Discard {
        const std::string& path;
        bool armed = false;
        ~Discard() {
            if (armed) std::remove(path.c_str());
        }
    } discard{path};
    WavWriter file;
    if (!file.create(path, fileFormat, error)) {
        ctx.err << "error: " << error << "\n";
        return 1;
    }
    discard.armed = true;
    if (!session.prepare()) return 1;

    const int64_t frames = std::llround(*seconds * runRate);
    ctx.out << "recording " << frames << " frames at " << runRate << " Hz from \"" << session.name()
            << "\" inputs";
    for (size_t i = 0; i < ports->size(); ++i)
        ctx.out << (i ? "," : " ") << (*ports)[i] << " (" << formats[i].name << ")";
    ctx.out << " into " << path << " (" << describe(fileFormat) << ")\n";

    std::vector<std::vector<uint8_t>> buffers;
    const int width = directionWidth(inputs);
    if (captureFrames(ctx, *ports, width, frames, runRate, ctx.api.GetBufferSizePreferred(), buffers) != 0)
        return 1;

    const size_t channels = ports->size();
    std::vector<double> samples(static_cast<size_t>(frames)), interleaved(samples.size() * channels);
    for (size_t c = 0; c < channels; ++c) {
        decodeSamples(formats[c], buffers[c].data(), size_t(width), samples.size(), samples.data());
        for (size_t i = 0; i < samples.size(); ++i) interleaved[i * channels + c] = samples[i];
    }
    if (!file.write(interleaved.data(), size_t(frames)) || !file.close()) {
        ctx.err << "error: cannot write " << path << "\n";
        return 1;
    }
    discard.armed = false;
    ctx.out << "recorded " << frames << " frames\n";
    return 0;
}

}  // namespace cli
