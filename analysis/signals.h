// Test signals, each written into a stretch of an output: full scale = 1.0, frame 0 of the
// stretch at phase 0. Every generator is a closed formula of the frame number, so another
// implementation (the Python module) reproduces the samples exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace analysis {

// White noise, uniform in [-level, level): sample i is the SplitMix64 hash of seed and i,
// taken as 53 bits.
void writeNoise(double* out, size_t frames, double level, uint64_t seed);

// amplitude·sin(2π·f·n/rate).
void addSine(double* out, size_t frames, double amplitude, double frequency, double rate);

// The sum of equal-amplitude cosines with Schroeder's phases (-π·k(k-1)/K for the k-th of K
// tones), which keep the crest factor low, scaled so that its largest |sample| is `peak`.
void writeMultitone(double* out, size_t frames, const std::vector<double>& frequencies, double rate,
                    double peak);

// SMPTE intermodulation pair: 60 Hz and 7 kHz at 4:1 in amplitude, peaks adding up to `peak`.
void writeSmpte(double* out, size_t frames, double low, double high, double rate, double peak);

}  // namespace analysis
