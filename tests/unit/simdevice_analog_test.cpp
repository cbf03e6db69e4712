// The simulated device's analog model against its analytic definition (simdevice/
// analog_model.h): the loopback of a buffer list run period by period as the device runs it,
// signals played by value, what comes back compared with the formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "simdevice/loopback.h"
#include "simdevice/sample_codec.h"
#include "simdevice/sample_width.h"
#include "simdevice/sim_config.h"
#include "simdevice_host.h"

namespace tg::simdevice {
namespace {

using test::Host;
constexpr double kPi = 3.14159265358979323846;
using Play = std::function<double(int32_t output, int64_t frame)>;
using Streams = std::vector<std::vector<double>>;  // per input channel

Config parse(const std::map<std::string, std::string>& values) {
    return parseConfig([&](const char* name, std::string* text) {
        auto it = values.find(name);
        if (it == values.end()) return false;
        *text = it->second;
        return true;
    });
}

// Outputs and inputs 0 .. pairs - 1 in one buffer list, looped back as the device loops them:
// per period, fill the inputs, read them, write the outputs, take them.
struct Bench {
    std::vector<ChannelBuffer> buffers;
    std::vector<ASIOSampleType> types;
    Loopback loopback;
    int32_t frames;

    Bench(int32_t pairs, const std::map<std::string, std::string>& values, ASIOSampleType outType,
          ASIOSampleType inType, double rate = 48000, int32_t frameCount = 256)
        : frames(frameCount) {
        for (int32_t k = 0; k < pairs; ++k) {
            buffers.emplace_back(false, k, sampleWidth(outType), frames);
            types.push_back(outType);
        }
        for (int32_t k = 0; k < pairs; ++k) {
            buffers.emplace_back(true, k, sampleWidth(inType), frames);
            types.push_back(inType);
        }
        const Config config = parse(values);
        loopback.configure(buffers, types, config.loopback, frames, config.analog);
        loopback.restart(buffers, rate);
    }
    Streams run(const Play& play, int64_t totalFrames) {
        const size_t pairs = buffers.size() / 2;
        Streams inputs(pairs);
        int index = 0;
        for (int64_t position = 0; position < totalFrames; position += frames) {
            loopback.fillInputs(buffers, index, position);
            for (size_t e = 0; e < buffers.size(); ++e) {
                ChannelBuffer& b = buffers[e];
                for (int32_t f = 0; f < frames; ++f) {
                    uint8_t* sample = b.half(index) + size_t(f) * size_t(b.sampleBytes);
                    if (b.isInput)
                        inputs[size_t(b.channel)].push_back(decodeSample(types[e], sample));
                    else
                        encodeSample(types[e], play(b.channel, position + f), sample);
                }
            }
            loopback.takeOutputs(buffers, index);
            index ^= 1;
        }
        return inputs;
    }
};

// The complex amplitude of frequency `hz` in samples [from, from + n) (n whole cycles).
std::complex<double> component(const std::vector<double>& x, double hz, double rate, size_t from,
                               size_t n) {
    std::complex<double> sum;
    for (size_t i = from; i < from + n; ++i)
        sum += x[i] * std::polar(1.0, -2 * kPi * hz * double(i) / rate);
    return sum * (hz == 0 ? 1.0 : 2.0) / double(n);
}

double db(double ratio) { return 20 * std::log10(ratio); }

Play sine(double amplitude, double hz, double rate, int32_t only = -1) {
    return [=](int32_t k, int64_t f) {
        if (only >= 0 && k != only) return 0.0;
        return amplitude * std::cos(2 * kPi * hz * double(f) / rate);
    };
}

TEST(SimDeviceAnalog, ParsesOneItemPerPairTheLastRepeating) {
    const Config c = parse({{"Gain", "-1.5, 0.25"},
                            {"HighPass", "20:2,none,10"},
                            {"LowPass", "20000:1"},
                            {"Noise", "-100,none"},
                            {"Harmonic2", "-80"},
                            {"Harmonic3", "-90,-inf"},
                            {"Crosstalk", "-100"},
                            {"DcOffset", "0.001,-0.5"},
                            {"ExtraDelay", "0,7"},
                            {"NoiseSeed", "42"}});
    const AnalogPair p0 = c.analog.pair(0), p1 = c.analog.pair(1), p5 = c.analog.pair(5);
    EXPECT_EQ(p0.gainDb, -1.5);
    EXPECT_EQ(p5.gainDb, 0.25);
    EXPECT_EQ(p0.highPass.hz, 20);
    EXPECT_EQ(p0.highPass.order, 2);
    EXPECT_EQ(p1.highPass.hz, 0);
    EXPECT_EQ(p5.highPass.hz, 10);
    EXPECT_EQ(p5.highPass.order, 1);
    EXPECT_EQ(p5.lowPass.hz, 20000);
    EXPECT_EQ(p0.noiseDbfs, -100);
    EXPECT_EQ(p5.noiseDbfs, -INFINITY);
    EXPECT_EQ(p5.harmonic2Db, -80);
    EXPECT_EQ(p1.harmonic3Db, -INFINITY);
    EXPECT_EQ(p5.crosstalkDb, -100);
    EXPECT_EQ(p5.dcOffset, -0.5);
    EXPECT_EQ(p0.extraDelay, 0);
    EXPECT_EQ(p5.extraDelay, 7);
    EXPECT_EQ(c.analog.noiseSeed, 42u);

    // An absent value is the ideal; a list with one bad item is ignored whole.
    const AnalogPair ideal = parse({}).analog.pair(3);
    EXPECT_FALSE(ideal.changesItsInput());
    EXPECT_EQ(ideal.crosstalkDb, -INFINITY);
    const Config bad = parse({{"Gain", "-1,x"},
                              {"HighPass", "20:3"},
                              {"LowPass", "-5"},
                              {"Noise", "inf"},
                              {"ExtraDelay", "-1"},
                              {"DcOffset", "nan"},
                              {"NoiseSeed", "-3"}});
    EXPECT_FALSE(bad.analog.pair(0).changesItsInput());
    EXPECT_EQ(bad.analog.noiseSeed, 1u);
}

TEST(SimDeviceAnalog, SamplesConvertByValueWithRoundingAndClipping) {
    struct Case {
        ASIOSampleType type;
        double step;  // one unit in the last place, as a fraction of full scale
    } cases[] = {{ASIOSTInt16LSB, 0x1p-15},   {ASIOSTInt16MSB, 0x1p-15},
                 {ASIOSTInt24LSB, 0x1p-23},   {ASIOSTInt24MSB, 0x1p-23},
                 {ASIOSTInt32LSB, 0x1p-31},   {ASIOSTInt32MSB, 0x1p-31},
                 {ASIOSTInt32LSB16, 0x1p-15}, {ASIOSTInt32MSB18, 0x1p-17},
                 {ASIOSTInt32LSB20, 0x1p-19}, {ASIOSTInt32LSB24, 0x1p-23},
                 {ASIOSTFloat32LSB, 0},       {ASIOSTFloat32MSB, 0},
                 {ASIOSTFloat64LSB, 0},       {ASIOSTFloat64MSB, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        uint8_t bytes[8];
        for (double v : {0.0, 0.5, -0.5, 0.123456789, -0.987654321, 1.0 / 3}) {
            encodeSample(c.type, v, bytes);
            const double back = decodeSample(c.type, bytes);
            EXPECT_LE(std::abs(back - v), c.step ? c.step / 2 : 3e-8);
            // A value read is written back to the same bytes.
            uint8_t again[8];
            encodeSample(c.type, back, again);
            EXPECT_EQ(std::memcmp(bytes, again, size_t(sampleWidth(c.type))), 0);
        }
        // Full scale: -1 exactly, +1 one step below (integers), and clipped beyond.
        for (double v : {1.0, 1.5, 1e300}) {
            encodeSample(c.type, v, bytes);
            EXPECT_EQ(decodeSample(c.type, bytes), 1.0 - c.step);
            encodeSample(c.type, -v, bytes);
            EXPECT_EQ(decodeSample(c.type, bytes), -1.0);
        }
        encodeSample(c.type, NAN, bytes);
        EXPECT_EQ(decodeSample(c.type, bytes), 0.0);
    }
    // The layouts themselves: byte order and the significant bits of the 32-bit containers.
    const uint8_t half24msb[3] = {0x40, 0, 0}, minus20lsb[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(decodeSample(ASIOSTInt24MSB, half24msb), 0.5);
    EXPECT_EQ(decodeSample(ASIOSTInt32LSB20, minus20lsb), -0x1p-19);
    uint8_t bytes[4];
    encodeSample(ASIOSTInt32LSB16, -1.0, bytes);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x80);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_FALSE(hasValueLayout(ASIOSTDSDInt8LSB1));
}

TEST(SimDeviceAnalog, FiltersFollowTheBilinearButterworthResponse) {
    struct Case {
        const char *highPass, *lowPass;
        double rate;
        double hpHz, lpHz;
        int hpOrder, lpOrder;
    } cases[] = {{"20:1", "none", 48000, 20, 0, 1, 1},
                 {"20:2", "none", 48000, 20, 0, 2, 1},
                 {"none", "20000:1", 48000, 0, 20000, 1, 1},
                 {"none", "15000:2", 48000, 0, 15000, 1, 2},
                 {"50:2", "20000:2", 96000, 50, 20000, 2, 2},
                 {"10", "30000", 44100, 10, 0, 1, 1}};  // a corner above half the rate: no filter
    const double freqs[] = {20, 50, 100, 1000, 10000, 15000, 20000};
    for (const auto& c : cases) {
        const int64_t n = int64_t(c.rate), skip = int64_t(c.rate / 2);
        for (double hz : freqs) {
            SCOPED_TRACE(testing::Message() << c.highPass << " " << c.lowPass << " at " << c.rate
                                            << " Hz: " << hz << " Hz");
            Bench bench(1, {{"HighPass", c.highPass}, {"LowPass", c.lowPass}}, ASIOSTFloat64LSB,
                        ASIOSTFloat64LSB, c.rate);
            const Streams in = bench.run(sine(0.5, hz, c.rate), 256 + skip + n);
            const double measured =
                std::abs(component(in[0], hz, c.rate, size_t(256 + skip), size_t(n)));
            const auto warped = [&](double f) { return std::tan(kPi * f / c.rate); };
            const double w = warped(hz);
            double power = 1;
            if (c.hpHz > 0) power /= 1 + std::pow(warped(c.hpHz) / w, 2 * c.hpOrder);
            if (c.lpHz > 0) power /= 1 + std::pow(w / warped(c.lpHz), 2 * c.lpOrder);
            EXPECT_NEAR(db(measured / 0.5), 10 * std::log10(power), 1e-6);
        }
    }
}

TEST(SimDeviceAnalog, HarmonicsAndGainFollowThePolynomial) {
    struct Case {
        const char *h2, *h3, *gain;
        double amplitude;
    } cases[] = {{"-60", "-70", "0", 0.99},  // just below clipping
                 {"-80", "-90", "-6", 0.5},
                 {"-110", "none", "3", 0.25},
                 {"none", "-40", "0", 0.9}};
    const double rate = 48000, hz = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h2 << " " << c.h3 << " gain " << c.gain << " A "
                                        << c.amplitude);
        Bench bench(1, {{"Harmonic2", c.h2}, {"Harmonic3", c.h3}, {"Gain", c.gain}},
                    ASIOSTFloat64LSB, ASIOSTFloat64LSB);
        const Streams in = bench.run(sine(c.amplitude, hz, rate), 256 + 48000);
        const auto level = [](const char* v) {
            return std::strcmp(v, "none") ? std::atof(v) : -INFINITY;
        };
        const double a2 = 2 * std::pow(10, level(c.h2) / 20);
        const double a3 = 4 * std::pow(10, level(c.h3) / 20);
        const double g = std::pow(10, std::atof(c.gain) / 20), A = c.amplitude;
        const double expected[4] = {g * a2 * A * A / 2, g * A * (1 + 3 * a3 * A * A / 4),
                                    g * a2 * A * A / 2, g * a3 * A * A * A / 4};
        for (int h = 0; h < 4; ++h)
            EXPECT_NEAR(std::abs(component(in[0], h * hz, rate, 256, 48000)), expected[h], 1e-12)
                << "harmonic " << h;
    }
}

TEST(SimDeviceAnalog, GainRoundsAndClipsIntoEveryInputType) {
    const ASIOSampleType types[] = {ASIOSTInt16LSB,   ASIOSTInt24LSB,   ASIOSTInt32LSB,
                                    ASIOSTFloat32LSB, ASIOSTFloat64LSB, ASIOSTInt16MSB,
                                    ASIOSTInt32LSB24, ASIOSTFloat64MSB};
    for (ASIOSampleType out : types) {
        for (ASIOSampleType type : types) {
            SCOPED_TRACE(testing::Message() << "output type " << out << ", input type " << type);
            // Pair 0 halves the signal, pair 1 doubles it into clipping.
            Bench bench(2, {{"Gain", "-6.020599913279624,6.020599913279624"}}, out, type);
            const Play play = sine(0.7, 997, 48000);
            const Streams in = bench.run(play, 256 * 8);
            uint8_t bytes[8];
            for (int64_t f = 0; f + 256 < int64_t(in[0].size()); ++f) {
                encodeSample(out, play(0, f), bytes);
                const double x = decodeSample(out, bytes);  // what was played
                encodeSample(type, x / 2, bytes);
                ASSERT_EQ(in[0][size_t(f + 256)], decodeSample(type, bytes)) << "frame " << f;
                encodeSample(type, x * 2, bytes);
                ASSERT_EQ(in[1][size_t(f + 256)], decodeSample(type, bytes)) << "frame " << f;
            }
        }
    }
}

TEST(SimDeviceAnalog, CrosstalkCouplesTheNeighboursFilteredSignalFlatly) {
    // Pair 1 leaks into inputs 0 and 2 at -40 dB; its own signal is low-passed first. Only
    // output 1 plays. Input 1 (ideal, nothing leaks into it) keeps the byte loopback.
    Bench bench(4, {{"Crosstalk", "none,-40,none"}, {"LowPass", "none,5000:2,none"}},
                ASIOSTFloat64LSB, ASIOSTFloat64LSB);
    const Streams in = bench.run(sine(0.8, 3000, 48000, 1), 256 * 20);
    const Streams alone = Bench(4, {{"LowPass", "none,5000:2,none"}}, ASIOSTFloat64LSB,
                                ASIOSTFloat64LSB).run(sine(0.8, 3000, 48000, 1), 256 * 20);
    for (size_t f = 0; f < in[1].size(); ++f) {
        ASSERT_EQ(in[1][f], alone[1][f]);
        ASSERT_NEAR(in[0][f], 0.01 * in[1][f], 1e-15) << f;
        ASSERT_NEAR(in[2][f], 0.01 * in[1][f], 1e-15) << f;
        ASSERT_EQ(in[3][f], 0.0) << f;  // not a neighbour
    }
    EXPECT_GT(*std::max_element(in[0].begin(), in[0].end()), 0.005);
}

TEST(SimDeviceAnalog, DcNoiseAndDelayPerInput) {
    // Silence played, except one impulse at frame 100 on every output.
    const Play impulse = [](int32_t, int64_t f) { return f == 100 ? 0.5 : 0.0; };
    Bench bench(3, {{"ExtraDelay", "0,7,300"}, {"DcOffset", "0,0.001,-0.25"}, {"Loopback", "300"}},
                ASIOSTFloat64LSB, ASIOSTFloat64LSB);
    const Streams in = bench.run(impulse, 256 * 6);
    const double dc[] = {0, 0.001, -0.25};
    const int64_t arrives[] = {400, 407, 700};
    for (size_t k = 0; k < 3; ++k)
        for (int64_t f = 0; f < int64_t(in[k].size()); ++f)
            ASSERT_EQ(in[k][size_t(f)], dc[k] + (f == arrives[k] ? 0.5 : 0.0)) << k << " " << f;

    // Noise of -60 and -90 dBFS RMS: sigma = 10^(dBFS / 20) / sqrt(2), independent per input,
    // the same in every stream for the same seed.
    const auto noise = [](const char* seed) {
        Bench b(2, {{"Noise", "-60,-90"}, {"NoiseSeed", seed}}, ASIOSTInt32LSB, ASIOSTFloat64LSB);
        return b.run([](int32_t, int64_t) { return 0.0; }, 256 * 400);
    };
    const Streams first = noise("1"), again = noise("1"), other = noise("2");
    EXPECT_EQ(first, again);
    EXPECT_NE(first[0], other[0]);
    double power[2] = {0, 0}, mean = 0, cross = 0;
    const size_t n = first[0].size();
    for (size_t f = 0; f < n; ++f) {
        for (size_t k = 0; k < 2; ++k) power[k] += first[k][f] * first[k][f] / double(n);
        mean += first[0][f] / double(n);
        cross += first[0][f] * first[1][f] / double(n);
    }
    EXPECT_NEAR(10 * std::log10(2 * power[0]), -60, 0.05);
    EXPECT_NEAR(10 * std::log10(2 * power[1]), -90, 0.05);
    EXPECT_LT(std::abs(mean), 4 * std::sqrt(power[0] / double(n)));
    EXPECT_LT(std::abs(cross) / std::sqrt(power[0] * power[1]), 0.02);
    // The two inputs draw from different generators, not shifted copies of one.
    for (size_t lag = 0; lag < 4; ++lag)
        for (size_t f = 0; f + lag < 64; ++f)
            ASSERT_NE(first[0][f + lag] * std::pow(10, -1.5), first[1][f]);
}

TEST(SimDeviceAnalog, IdealPairsKeepTheByteLoopback) {
    // Only pair 0 has a setting: input 1, of another width than its output, still takes the
    // output sample's first bytes; so does every input with no setting at all.
    for (const char* gain : std::vector<const char*>{"1,0", nullptr}) {
        std::map<std::string, std::string> values;
        if (gain) values["Gain"] = gain;
        Bench bench(2, values, ASIOSTInt32LSB, ASIOSTInt16LSB);
        const Play play = sine(0.7, 997, 48000);
        const Streams in = bench.run(play, 256 * 4);
        uint8_t bytes[4];
        for (int64_t f = 0; f + 256 < int64_t(in[1].size()); ++f) {
            encodeSample(ASIOSTInt32LSB, play(1, f), bytes);
            ASSERT_EQ(in[1][size_t(f + 256)], decodeSample(ASIOSTInt16LSB, bytes)) << f;
            if (!gain) {
                encodeSample(ASIOSTInt32LSB, play(0, f), bytes);
                ASSERT_EQ(in[0][size_t(f + 256)], decodeSample(ASIOSTInt16LSB, bytes)) << f;
            }
        }
        if (gain) {
            EXPECT_GT(in[0][256 + 10], 0.7 * 1.1 * std::cos(2 * kPi * 997 * 10 / 48000));
        }
    }
}

// Through the registry and IASIO: the settings of a registered device reach its loopback, and
// a start begins the model again (delay lines, noise).
TEST(SimDeviceAnalog, ARegisteredDeviceModelsItsLoopback) {
    Host host;
    ASSERT_TRUE(host.create({{"Clock", "manual"}, {"ExtraDelay", "0,3"}, {"Noise", "none,-160"}}));
    ASSERT_EQ(host.prepare(), ASE_OK);
    ASSERT_EQ(lastCreated()->step(4), 4);
    const std::vector<uint8_t> first = host.inputStream(1);
    const std::vector<uint8_t> in0 = host.inputStream(0);
    for (size_t b = 0; b < in0.size(); ++b)
        ASSERT_EQ(in0[b], b < 1024 ? 0 : Host::hostByte((b - 1024) / 1024, 0, (b - 1024) % 1024));
    // Input 1: output 1's values 259 frames later, plus noise of about 15 steps of Int32.
    size_t differ = 0;
    for (size_t f = 0; f < first.size() / 4; ++f) {
        int32_t got, want = 0;
        std::memcpy(&got, &first[f * 4], 4);
        if (f >= 259) {
            const size_t b = (f - 259) * 4;
            uint8_t played[4];
            for (size_t i = 0; i < 4; ++i)
                played[i] = Host::hostByte((b + i) / 1024, 1, (b + i) % 1024);
            std::memcpy(&want, played, 4);
        }
        ASSERT_LE(std::abs(int64_t(got) - int64_t(want)), 120) << f;
        differ += got != want;
    }
    EXPECT_GT(differ, 0u);
    host.device->stop();
    host.switches.clear();
    ASSERT_EQ(host.device->start(), ASE_OK);
    ASSERT_EQ(lastCreated()->step(4), 4);
    EXPECT_EQ(host.inputStream(1), first);
    host.device->stop();
}

}  // namespace
}  // namespace tg::simdevice
