#include "analysis/plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "analysis/signals.h"

namespace analysis {
namespace {

constexpr size_t kProbeFrames = 4096;
constexpr double kProbeLevel = 0.5;        // -6 dBFS peak
constexpr uint64_t kProbeSeed = 0x70E6A7E;  // plus the pair's index
constexpr double kMultitoneBelowLevel = 9;  // dB: the multitone's peak under the level
constexpr double kSweepSteps[] = {-6, -12, -20, -30, -40};  // dB under the level
constexpr double kCrosstalkSpacing = 14;    // Hz between the outputs' crosstalk tones
constexpr double kTailSeconds = 0.01;       // each segment's tail: well over a converter's
                                            // filter's lead ahead of its group delay

size_t frames(double seconds, double rate) { return size_t(std::llround(seconds * rate)); }

// The frequency nearest f that completes whole cycles in a block of `block` frames.
double onBin(double f, size_t block, double rate) {
    const double bin = rate / double(block);
    return std::max(1.0, std::round(f / bin)) * bin;
}

// The frequency nearest f whose whole number of cycles in the block has no factor in common
// with the block's length (IEEE 1241's coherent sampling with relatively prime counts): every
// sample of the block falls on a phase of its own, so the rounding of the tone into an integer
// type spreads as noise instead of repeating each cycle into the harmonics (an ideal 16-bit
// loopback read -102 dB of THD at exactly 1000 Hz and -1 dBFS, -90 dB at -20 dBFS).
double primeOnBin(double f, size_t block, double rate) {
    const double bin = rate / double(block);
    const long long nearest = std::max(1LL, std::llround(f / bin));
    for (long long d = 0;; d = d > 0 ? -d : 1 - d) {  // 0, 1, -1, 2, -2, ...
        const long long cycles = nearest + d;
        if (cycles >= 1 && std::gcd(cycles, static_cast<long long>(block)) == 1) return double(cycles) * bin;
    }
}

double peakOf(double dbfs) { return std::pow(10.0, dbfs / 20); }

struct Builder {
    Plan& plan;
    size_t at = 0;

    Segment& add(SegmentKind kind, double settleSeconds, double blockSeconds, double levelDbfs) {
        const double rate = plan.settings.rate;
        return add(kind, frames(settleSeconds, rate), frames(blockSeconds, rate), levelDbfs);
    }
    Segment& add(SegmentKind kind, size_t settle, size_t block, double levelDbfs) {
        Segment s{kind, at, settle, block, frames(kTailSeconds, plan.settings.rate), levelDbfs, 0};
        at += s.settle + s.block + s.tail;
        plan.segments.push_back(s);
        return plan.segments.back();
    }
};

// 1/12 octave from 1 kHz both ways, with 20 Hz and the top of the range as the ends; each on
// a bin of the block and none twice.
std::vector<double> responseTones(size_t block, double rate) {
    const double top = std::min(20000.0, 0.45 * rate);
    std::vector<double> tones = {onBin(20, block, rate)};
    for (int m = -12 * 7; m <= 12 * 5; ++m) {
        const double f = 1000 * std::pow(2.0, m / 12.0);
        if (f > 20 && f < top) tones.push_back(onBin(f, block, rate));
    }
    tones.push_back(std::floor(top / (rate / double(block))) * (rate / double(block)));
    std::sort(tones.begin(), tones.end());
    tones.erase(std::unique(tones.begin(), tones.end()), tones.end());
    return tones;
}

}  // namespace

Plan makePlan(const PlanSettings& settings) {
    if (!(settings.rate >= kMinRate && settings.rate <= kMaxRate))
        throw std::invalid_argument("the rate must be 8000 to 768000 Hz");
    if (!(settings.levelDbfs <= 0 && settings.levelDbfs >= kMinLevelDbfs))
        throw std::invalid_argument("the level must be -40 to 0 dBFS");
    if (settings.pairs < 1 || settings.pairs > kMaxPairs)
        throw std::invalid_argument("a plan drives 1 to 64 pairs");
    Plan plan;
    plan.settings = settings;
    const double rate = settings.rate;
    const double level = settings.levelDbfs;
    Builder b{plan};

    // Silence first: the device's filters are at rest at the start of the stream, whereas
    // after the probe a low high-pass would still be forgetting it and bias the DC offset.
    b.add(SegmentKind::Silence, 0.1, 0.15, -HUGE_VAL);
    b.add(SegmentKind::LatencyProbe, size_t(0), kProbeFrames, 20 * std::log10(kProbeLevel));
    Segment& main = b.add(SegmentKind::Distortion, 0.1, 1.0, level);
    main.frequency = primeOnBin(1000, main.block, rate);
    plan.toneFrequency = main.frequency;
    plan.sweepLevelsDbfs = {level};
    for (double step : kSweepSteps) {
        Segment& s = b.add(SegmentKind::LevelStep, 0.05, 0.1, level + step);
        s.frequency = primeOnBin(1000, s.block, rate);
        plan.sweepLevelsDbfs.push_back(level + step);
    }
    Segment& noise = b.add(SegmentKind::Noise, 0.1, 0.5, -60);
    noise.frequency = primeOnBin(1000, noise.block, rate);
    if (7000 + 4 * 60 < 0.45 * rate) {
        Segment& imd = b.add(SegmentKind::Imd, 0.1, 0.5, level);
        plan.imdLowFrequency = onBin(60, imd.block, rate);
        plan.imdHighFrequency = onBin(7000, imd.block, rate);
    }
    if (settings.pairs > 1) {
        Segment& cross = b.add(SegmentKind::Crosstalk, 0.1, 1.0, level);
        for (size_t p = 0; p < settings.pairs; ++p)
            plan.crosstalkFrequencies.push_back(onBin(1000 + kCrosstalkSpacing * double(p), cross.block, rate));
    }
    Segment& response = b.add(SegmentKind::Response, 0.25, 1.0, level - kMultitoneBelowLevel);
    plan.responseFrequencies = responseTones(response.block, rate);
    plan.frames = b.at;

    // Every output plays the same but for the probe and the crosstalk tone: the rest is
    // written once and copied.
    plan.outputs.assign(settings.pairs, std::vector<double>(plan.frames, 0.0));
    for (size_t p = 0; p < settings.pairs; ++p) {
        double* out = plan.outputs[p].data();
        for (const Segment& s : plan.segments) {
            double* at = out + s.start;
            const size_t n = s.settle + s.block + s.tail;
            const bool shared = s.kind != SegmentKind::LatencyProbe && s.kind != SegmentKind::Crosstalk;
            if (p > 0 && shared) {
                std::copy(plan.outputs[0].begin() + long(s.start), plan.outputs[0].begin() + long(s.start + n), at);
                continue;
            }
            switch (s.kind) {
            case SegmentKind::LatencyProbe:
                writeNoise(at, n, kProbeLevel, kProbeSeed + p);
                break;
            case SegmentKind::Silence:
                break;
            case SegmentKind::Distortion:
            case SegmentKind::LevelStep:
            case SegmentKind::Noise:
                addSine(at, n, peakOf(s.levelDbfs), s.frequency, rate);
                break;
            case SegmentKind::Imd:
                writeSmpte(at, n, plan.imdLowFrequency, plan.imdHighFrequency, rate, peakOf(s.levelDbfs));
                break;
            case SegmentKind::Crosstalk:
                addSine(at, n, peakOf(s.levelDbfs), plan.crosstalkFrequencies[p], rate);
                break;
            case SegmentKind::Response:
                writeMultitone(at, n, plan.responseFrequencies, rate, peakOf(s.levelDbfs));
                break;
            }
        }
    }
    return plan;
}

double planSeconds(const Plan& plan) { return double(plan.frames) / plan.settings.rate; }

size_t captureFrames(const Plan& plan, size_t maxLatencyFrames) { return plan.frames + maxLatencyFrames; }

std::vector<std::string> describePlan(const Plan& plan) {
    std::vector<std::string> lines;
    const double rate = plan.settings.rate;
    for (const Segment& s : plan.segments) {
        char text[160];
        const double seconds = double(s.settle + s.block + s.tail) / rate;
        switch (s.kind) {
        case SegmentKind::LatencyProbe:
            std::snprintf(text, sizeof text, "noise burst at %.1f dBFS (round trip), %.2f s", s.levelDbfs, seconds);
            break;
        case SegmentKind::Silence:
            std::snprintf(text, sizeof text, "silence (DC offset), %.2f s", seconds);
            break;
        case SegmentKind::Distortion:
            std::snprintf(text, sizeof text, "%.0f Hz at %.1f dBFS (gain, THD, THD+N), %.2f s", s.frequency,
                          s.levelDbfs, seconds);
            break;
        case SegmentKind::LevelStep:
            std::snprintf(text, sizeof text, "%.0f Hz at %.1f dBFS (level sweep), %.2f s", s.frequency, s.levelDbfs,
                          seconds);
            break;
        case SegmentKind::Noise:
            std::snprintf(text, sizeof text, "%.0f Hz at -60 dBFS (noise, dynamic range), %.2f s", s.frequency,
                          seconds);
            break;
        case SegmentKind::Imd:
            std::snprintf(text, sizeof text, "SMPTE %.0f Hz + %.0f Hz 4:1 at %.1f dBFS (IMD), %.2f s",
                          plan.imdLowFrequency, plan.imdHighFrequency, s.levelDbfs, seconds);
            break;
        case SegmentKind::Crosstalk:
            std::snprintf(text, sizeof text, "a tone per output, %.0f to %.0f Hz at %.1f dBFS (crosstalk), %.2f s",
                          plan.crosstalkFrequencies.front(), plan.crosstalkFrequencies.back(), s.levelDbfs,
                          seconds);
            break;
        case SegmentKind::Response:
            std::snprintf(text, sizeof text, "multitone of %zu tones, %.0f Hz to %.0f Hz, peak %.1f dBFS "
                          "(frequency response), %.2f s", plan.responseFrequencies.size(),
                          plan.responseFrequencies.front(), plan.responseFrequencies.back(), s.levelDbfs, seconds);
            break;
        }
        lines.push_back(text);
    }
    return lines;
}

}  // namespace analysis
