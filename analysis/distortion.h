// Figures of a block holding one tone: its level (four-parameter sine fit), THD from the
// harmonics' bins and THD+N and noise from the band 20 Hz to 20 kHz (AES17) of what is left
// once the fitted sine is taken out (IEEE 1241's residual), under a Hann window.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/sine_fit.h"

namespace analysis {

struct ToneFigures {
    SineFit fit;
    std::vector<double> harmonics;  // amplitudes of harmonics 2, 3, ... as far as counted
    double thd = 0;                 // ratio: RMS sum of the harmonics over the fundamental
    double thdn = 0;                // ratio: the residual in the band over the fundamental
    double residual = 0;            // the residual in the band, as a sine's amplitude
    double residualA = 0;           // the same A-weighted
};

constexpr int kHighestHarmonic = 10;
constexpr double kBandLow = 20, kBandHigh = 20000;

// frequency: the tone as played (the fit starts there).
ToneFigures toneFigures(const double* y, size_t n, double frequency, double rate);

}  // namespace analysis
