#include "analysis/distortion.h"

#include <algorithm>
#include <cmath>

#include "analysis/a_weighting.h"
#include "analysis/spectrum.h"

namespace analysis {

ToneFigures toneFigures(const double* y, size_t n, double frequency, double rate) {
    ToneFigures t;
    t.fit = fitSine4(y, n, frequency, rate);
    std::vector<double> residual(n);
    for (size_t i = 0; i < n; ++i) residual[i] = y[i] - fittedValue(t.fit, rate, i);
    const PowerSpectrum spectrum = hannPower(residual.data(), n, rate);

    const double top = std::min(kBandHigh, rate / 2);
    double sum = 0;
    for (int h = 2; h <= kHighestHarmonic && h * frequency < top; ++h) {
        const double a = toneAmplitude(spectrum, h * frequency);
        t.harmonics.push_back(a);
        sum += a * a;
    }
    const double fundamental = t.fit.amplitude;
    t.residual = bandAmplitude(spectrum, kBandLow, top, frequency);
    t.residualA = bandAmplitude(spectrum, kBandLow, top, frequency, aWeightingGain);
    t.thd = fundamental > 0 ? std::sqrt(sum) / fundamental : 0;
    t.thdn = fundamental > 0 ? t.residual / fundamental : 0;
    return t;
}

}  // namespace analysis
