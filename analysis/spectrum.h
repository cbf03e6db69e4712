// Spectra of analysed blocks. In a coherent block (every tone completes whole cycles) each tone
// is on a bin: its bins hold exactly its amplitude, the figure of the IEEE 1241 three-parameter
// fit at that frequency, and nothing of it leaks into the bins of other tones.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "analysis/fft.h"
#include "analysis/measurement.h"

namespace analysis {

// 20·log10(ratio), and kFloorDb for a ratio of zero (or one that would go below it).
double toDb(double ratio);

// The power spectrum of a block under a Hann window, scaled so that a sine of amplitude A
// on bin k gives A² over the bins k-1, k and k+1 together (in a coherent block, exactly
// those three), and white noise of RMS σ gives 2σ² over the bins up to N/2. The window keeps
// what is not periodic in the block (a filter's decaying transient, a slow drift) out of the
// bins away from it, where a rectangular window would spread it.
struct PowerSpectrum {
    std::vector<double> power;  // bins 0 to N/2
    size_t n = 0;
    double rate = 0;
};

PowerSpectrum hannPower(const double* x, size_t n, double rate);

// The bin of frequency f in a block of n frames.
size_t binOf(double f, size_t n, double rate);

// The amplitude of the tone on f's bin (its three bins).
double toneAmplitude(const PowerSpectrum& s, double f);

// sqrt(sum of power · weight(f)²) over the bins from lo to hi Hz (both included), leaving out
// DC and the three bins of `skip` Hz (0: none): what those bins hold, as the amplitude of a
// sine of the same power (its level in dBFS). weight may be empty (unweighted).
double bandAmplitude(const PowerSpectrum& s, double lo, double hi, double skip,
                     const std::function<double(double)>& weight = {});

// A Hann-windowed spectrum in dBFS (a sine reads its level) from `lowest` Hz up, thinned for a
// plot to at most `lines` lines on a logarithmic frequency scale, each the largest of its band.
std::vector<SpectrumLine> plotSpectrum(const double* x, size_t n, double rate, double lowest, size_t lines);

}  // namespace analysis
