#include "analysis/latency.h"

#include <cmath>

#include "analysis/fft.h"

namespace analysis {
namespace {

// Chance alone gives a 4096-frame noise burst a correlation of about 0.016 (its RMS) at any lag,
// and rarely 0.08 somewhere in a second of lags; a device that keeps only the band below
// 5 kHz of the burst still gives about 0.45.
constexpr double kFoundCorrelation = 0.25;

}  // namespace

ProbeMatch findProbe(const std::vector<double>& probe, const double* received, size_t maxLag) {
    const size_t p = probe.size();
    const size_t span = p + maxLag;
    size_t m = 1;
    while (m < span + p) m <<= 1;
    // The probe without its mean, and each window of the input without its own (below): a DC
    // offset at the input, however large, neither adds to nor hides the correlation.
    double probeMean = 0;
    for (double v : probe) probeMean += v / double(p);
    std::vector<Complex> a(m), b(m);
    for (size_t i = 0; i < p; ++i) a[i] = probe[i] - probeMean;
    for (size_t i = 0; i < span; ++i) b[i] = received[i];
    a = fft(std::move(a));
    b = fft(std::move(b));
    for (size_t i = 0; i < m; ++i) b[i] *= std::conj(a[i]);
    const std::vector<Complex> correlation = inverseFft(std::move(b));

    double probeEnergy = 0;
    for (double v : probe) probeEnergy += (v - probeMean) * (v - probeMean);
    std::vector<double> sums(span + 1, 0.0), squares(span + 1, 0.0);  // running sum and energy of received
    for (size_t i = 0; i < span; ++i) {
        sums[i + 1] = sums[i] + received[i];
        squares[i + 1] = squares[i] + received[i] * received[i];
    }

    ProbeMatch best;
    for (size_t lag = 0; lag <= maxLag; ++lag) {
        const double sum = sums[lag + p] - sums[lag];
        const double energy = squares[lag + p] - squares[lag] - sum * sum / double(p);
        // Windows more than 90 dB under the probe hold nothing but rounding.
        if (!(energy > 1e-9 * probeEnergy)) continue;
        const double c = correlation[lag].real() / std::sqrt(probeEnergy * energy);
        if (std::fabs(c) > std::fabs(best.correlation)) best = {false, lag, c};
    }
    best.found = std::fabs(best.correlation) >= kFoundCorrelation;
    return best;
}

}  // namespace analysis
