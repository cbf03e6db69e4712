// tonegate-demo [DRIVER] [--wav PATH]
//
// Plays a tone on output 0 of an ASIO driver through tonegate.dll while capturing input 0,
// reports the round trip it measured against the latencies the driver reports, checks whether
// the capture holds the played bytes, and writes the capture as a WAV file (default
// tonegate-demo.wav in the current directory). DRIVER defaults to "Tonegate Loopback".
// Exit status: 0 done; 1 a usage error or a failing step; 2 the capture is not a byte-exact
// delayed copy of the tone (expected with real hardware).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/sample_format.h"
#include "files/wav_file.h"
#include "tone.h"
#include "tonegate_library.h"

namespace demo {
namespace {

constexpr double kFrequency = 1000;
constexpr double kLevel = 0.5;

struct Options {
    std::string driver = "Tonegate Loopback";
    std::string wavPath = "tonegate-demo.wav";
};

bool parseOptions(int argc, char** argv, Options* options) {
    bool driverGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--wav" && i + 1 < argc) {
            options->wavPath = argv[++i];
        } else if (!driverGiven && arg.compare(0, 2, "--") != 0) {
            options->driver = arg;
            driverGiven = true;
        } else {
            std::fprintf(stderr, "usage: tonegate-demo [DRIVER] [--wav PATH]\n");
            return false;
        }
    }
    return true;
}

void listDrivers(const Tonegate& tg) {
    const int32_t count = tg.getAsioDriverCount();
    std::printf("ASIO drivers: %d\n", count);
    for (int32_t i = 0; i < count; ++i) {
        char name[32] = {};
        if (tg.getAsioDriverName(i, name) == 0) std::printf("  %d  %s\n", i, name);
    }
}

// The format of channel 0 of a direction, printed; false if it has none the demo can use.
bool channelFormat(const Tonegate& tg, bool input, cli::SampleFormat* format) {
    TonegateChannelInfo info{};
    info.isInput = input;
    const int32_t result = tg.ASIOGetChannelInfo(&info);
    const char* what = input ? "input 0 " : "output 0";
    if (result != 0) {
        std::printf("  %s        ASIOGetChannelInfo failed (%d)\n", what, result);
        return false;
    }
    std::printf("  %s        \"%.32s\", %s\n", what, info.name,
                cli::sampleTypeName(info.type).c_str());
    auto f = cli::sampleFormat(info.type);
    if (!f) return false;
    *format = *f;
    return true;
}

// Waits until capture port 0 is full; false after `seconds` without.
bool waitForCapture(const Tonegate& tg, double seconds) {
    for (DWORD start = GetTickCount(); tg.IsPortCaptureRunning(0);) {
        if (GetTickCount() - start > DWORD(seconds * 1000)) return false;
        Sleep(10);
    }
    return true;
}

bool writeWav(const std::string& path, const cli::SampleFormat& f, double rate,
              const std::vector<double>& samples) {
    cli::WavWriter wav;
    std::string error;
    const cli::WavFormat format = cli::wavFormatFor(1, uint32_t(rate), f.kind, f.bits);
    if (!wav.create(path, format, error) || !wav.write(samples.data(), samples.size()) ||
        !wav.close()) {
        std::printf("Cannot write %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    char full[MAX_PATH];
    if (!GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr))
        std::snprintf(full, sizeof full, "%s", path.c_str());
    std::printf("Capture written to %s (%s, %.0f Hz, mono, %zu frames)\n", full,
                cli::describe(format).c_str(), rate, samples.size());
    return true;
}

int run(const Tonegate& tg, const Options& options) {
    std::printf("tonegate demo (%d-bit)\n", int(8 * sizeof(void*)));
    listDrivers(tg);
    if (!tg.loadAsioDriver(options.driver.c_str())) {
        std::printf("Cannot load driver \"%s\"\n", options.driver.c_str());
        return 1;
    }
    const int32_t init = tg.Initialize();
    std::printf("Driver \"%s\": loaded, Initialize %d\n", options.driver.c_str(), init);
    if (init != 0) return 1;
    const double rate = tg.GetCurrentSampleRate();
    std::printf("  channels        %d in, %d out\n", tg.GetInputChannelCount(),
                tg.GetOutputChannelCount());
    std::printf("  buffer sizes    min %d, max %d, preferred %d\n", tg.GetBufferSizeMin(),
                tg.GetBufferSizeMax(), tg.GetBufferSizePreferred());
    std::printf("  sample rate     %.0f Hz\n", rate);
    cli::SampleFormat out{}, in{};
    const bool formats = channelFormat(tg, false, &out) & channelFormat(tg, true, &in);
    if (!formats || tg.GetInputChannelCount() < 1 || tg.GetOutputChannelCount() < 1 || rate <= 0) {
        std::printf("The demo needs output 0 and input 0 in a PCM format and a sample rate\n");
        return 1;
    }

    const int32_t prepared = tg.Prepare();
    const int32_t reported = tg.GetInputLatency() + tg.GetOutputLatency();
    std::printf("Prepare %d\n  latencies       %d in, %d out\n", prepared, tg.GetInputLatency(),
                tg.GetOutputLatency());
    if (prepared != 0) {
        tg.Finish();
        return 1;
    }

    const size_t frames = size_t(rate / 2);
    const std::vector<double> tone = makeTone(frames, rate, kFrequency, kLevel);
    std::vector<uint8_t> played(frames * out.bytes);
    cli::encodeSamples(out, tone.data(), frames, played.data(), out.bytes);
    const size_t captureFrames =
        frames + size_t(reported) + size_t(rate / 4) + 4 * size_t(tg.GetBufferSizePreferred());
    std::vector<uint8_t> captured(captureFrames * in.bytes);
    std::printf("Playing %zu frames of %.0f Hz on output 0, capturing %zu frames on input 0\n",
                frames, kFrequency, captureFrames);
    const int32_t armed = tg.SetCaptureBuffer(captured.data(), int32_t(captured.size()), 0);
    const int32_t queued = tg.SetPlayBuffer(played.data(), int32_t(played.size()), 0);
    if (armed != 0 || queued != 0) {
        std::printf("SetCaptureBuffer %d, SetPlayBuffer %d\n", armed, queued);
        tg.Finish();
        return 1;
    }
    tg.StartCapture();
    tg.StartPlayback();
    const bool complete = waitForCapture(tg, double(captureFrames) / rate + 5);
    tg.StopPlayback();
    tg.StopCapture();
    tg.Finish();
    tg.releaseAsioDriver();
    if (!complete) {
        std::printf("The capture did not complete: is the driver switching buffers?\n");
        return 1;
    }

    std::vector<double> samples(captureFrames);
    cli::decodeSamples(in, captured.data(), in.bytes, captureFrames, samples.data());
    const long sent = onsetFrame(tone, kLevel / 4);
    const long back = onsetFrame(samples, kLevel / 4);
    bool exact = false;
    if (back < sent) {  // nothing, or something that was there before the tone
        std::printf("No tone came back on input 0\n");
    } else {
        const long delay = back - sent;
        std::printf("Round trip measured: %ld frames (%.2f ms); the driver reports %d + %d = %d\n",
                    delay, 1000.0 * double(delay) / rate, tg.GetInputLatency(),
                    tg.GetOutputLatency(), reported);
        if (delay != reported)
            std::printf("The measured round trip is %ld frames %s than the driver reports: "
                        "compensating by its latencies is off by that much\n",
                        std::labs(delay - reported), delay > reported ? "longer" : "shorter");
        exact = in.type == out.type && size_t(delay) + frames <= captureFrames &&
                std::memcmp(captured.data() + size_t(delay) * in.bytes, played.data(),
                            played.size()) == 0;
        std::printf(exact ? "Captured bytes equal the played ones, %ld frames later\n"
                          : "Captured bytes differ from the played ones (%ld frames later)\n",
                    delay);
    }
    if (!writeWav(options.wavPath, in, rate, samples)) return 1;
    return exact ? 0 : 2;
}

}  // namespace
}  // namespace demo

int main(int argc, char** argv) {
    demo::Options options;
    if (!demo::parseOptions(argc, argv, &options)) return 1;
    demo::Tonegate tg{};
    std::string error;
    if (!demo::loadTonegate(&tg, &error)) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    return demo::run(tg, options);
}
