// The stimulus of a measurement: one stream, the same sequence of segments on every output at
// once, so that every channel pair measures in the same run. Samples are full scale = 1.0;
// levels are dBFS against a full-scale sine (a sine of peak 1.0 is 0 dBFS, so a level L has a
// peak of 10^(L/20); an RMS value r is 20·log10(r·√2) dBFS).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace analysis {

constexpr double kMinRate = 8000, kMaxRate = 768000;
constexpr double kMinLevelDbfs = -40;
constexpr size_t kMaxPairs = 64;

struct PlanSettings {
    double rate = 48000;      // frames per second
    double levelDbfs = -1;    // the 1 kHz tone, the crosstalk tones and the SMPTE pair (peak)
    size_t pairs = 1;         // output/input pairs driven at once (1 to 64)
};

enum class SegmentKind {
    LatencyProbe,  // a noise burst, different on each output: the round trip of each pair
    Silence,       // nothing played: DC offset
    Distortion,    // 1 kHz at the level: gain, THD, THD+N, the spectrum
    LevelStep,     // 1 kHz at a lower level: the level sweep of THD and THD+N
    Noise,         // 1 kHz at -60 dBFS: noise and dynamic range
    Imd,           // 60 Hz + 7 kHz, 4:1: SMPTE intermodulation
    Crosstalk,     // each output its own tone near 1 kHz: every pair into every other input
                   // (only with more than one pair)
    Response,      // a multitone, 1/12 octave from 20 Hz: the frequency response
};

// Where a segment lies in the stream: it starts at `start`, settles for `settle` frames (the
// device's filters forget what came before) and is analysed over the next `block` frames.
// Every tone of an analysed block completes a whole number of cycles in it (coherent).
struct Segment {
    SegmentKind kind;
    size_t start = 0;
    size_t settle = 0;
    size_t block = 0;
    double levelDbfs = 0;       // peak level of the segment's signal (the sine's level)
    double frequency = 0;       // the tone's exact frequency, where there is one tone
};

struct Plan {
    PlanSettings settings;
    std::vector<Segment> segments;       // in stream order, back to back
    size_t frames = 0;                   // length of the stream on every output
    std::vector<std::vector<double>> outputs;  // [pair][frame], what each output plays
    double toneFrequency = 0;            // the "1 kHz" tone exactly (coherent in its blocks)
    std::vector<double> responseFrequencies;   // the multitone's tones, ascending
    std::vector<double> crosstalkFrequencies;  // [pair]: each output's crosstalk tone (none for one pair)
    double imdLowFrequency = 0, imdHighFrequency = 0;  // 0 when the rate has no room for 7 kHz
    std::vector<double> sweepLevelsDbfs;       // the level sweep, the first being the level
};

// The plan for these settings; the same settings always give the same samples. Throws
// std::invalid_argument for settings outside the constants above.
Plan makePlan(const PlanSettings& settings);

// Seconds of stream the plan plays.
double planSeconds(const Plan& plan);

// Frames to capture on every input: the stream and room for a round trip of up to
// maxLatencyFrames (the caller gives it generously, e.g. from the reported latencies).
size_t captureFrames(const Plan& plan, size_t maxLatencyFrames);

// A line per segment: what it plays and for how long ("1 kHz at -1.0 dBFS, 1.10 s").
std::vector<std::string> describePlan(const Plan& plan);

}  // namespace analysis
