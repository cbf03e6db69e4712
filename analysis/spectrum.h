// Spectra of analysed blocks. In a coherent block (every tone completes whole cycles) the bin of
// a tone holds exactly its amplitude, the same figure as the IEEE 1241 three-parameter fit at
// that frequency, and nothing leaks into other bins: no window is needed for the figures.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "analysis/fft.h"
#include "analysis/measurement.h"

namespace analysis {

// 20·log10(ratio), and kFloorDb for a ratio of zero (or one that would go below it).
double toDb(double ratio);

// The sine amplitude that each bin of a real block stands for: 2|X[k]|/N, |X[k]|/N at DC and
// at N/2.
std::vector<double> binAmplitudes(const double* x, size_t n);

// The bin of frequency f in a block of n frames.
size_t binOf(double f, size_t n, double rate);

// sqrt(sum of amplitude² · weight(f)²) over the bins from lo to hi Hz (both included), except
// bin `skip`: the RMS·√2 of what those bins hold, i.e. its level as a full-scale sine would
// read. weight may be empty (unweighted).
double bandAmplitude(const std::vector<double>& amplitudes, size_t n, double rate, double lo, double hi,
                     size_t skip, const std::function<double(double)>& weight = {});

// A Hann-windowed spectrum in dBFS (a sine reads its level) from `lowest` Hz up, thinned for a
// plot to at most `lines` lines on a logarithmic frequency scale, each the largest of its band.
std::vector<SpectrumLine> plotSpectrum(const double* x, size_t n, double rate, double lowest, size_t lines);

}  // namespace analysis
