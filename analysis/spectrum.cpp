#include "analysis/spectrum.h"

#include <algorithm>
#include <cmath>

namespace analysis {

double toDb(double ratio) {
    if (!(ratio > 0)) return kFloorDb;
    return std::max(kFloorDb, 20 * std::log10(ratio));
}

std::vector<double> binAmplitudes(const double* x, size_t n) {
    const std::vector<Complex> bins = realFft(x, n);
    std::vector<double> a(bins.size());
    for (size_t k = 0; k < bins.size(); ++k) {
        const bool single = k == 0 || 2 * k == n;
        a[k] = std::abs(bins[k]) * (single ? 1.0 : 2.0) / double(n);
    }
    return a;
}

size_t binOf(double f, size_t n, double rate) { return size_t(std::llround(f * double(n) / rate)); }

double bandAmplitude(const std::vector<double>& amplitudes, size_t n, double rate, double lo, double hi,
                     size_t skip, const std::function<double(double)>& weight) {
    double sum = 0;
    const double bin = rate / double(n);
    for (size_t k = size_t(std::ceil(lo / bin)); k < amplitudes.size() && double(k) * bin <= hi; ++k) {
        if (k == skip || k == 0) continue;
        const double w = weight ? weight(double(k) * bin) : 1.0;
        sum += amplitudes[k] * amplitudes[k] * w * w;
    }
    return std::sqrt(sum);
}

std::vector<SpectrumLine> plotSpectrum(const double* x, size_t n, double rate, double lowest, size_t lines) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<double> windowed(n);
    double gain = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
        windowed[i] = x[i] * w;
        gain += w;
    }
    const std::vector<Complex> bins = realFft(windowed.data(), n);
    const double bin = rate / double(n);
    const double highest = rate / 2;
    const double perLine = std::log(highest / lowest) / double(lines);
    std::vector<SpectrumLine> out;
    size_t k = size_t(std::ceil(lowest / bin));
    for (size_t line = 0; line < lines && k < bins.size(); ++line) {
        const double top = lowest * std::exp(perLine * double(line + 1));
        SpectrumLine best{double(k) * bin, -HUGE_VAL};
        for (; k < bins.size() && (double(k) * bin < top || best.dbfs == -HUGE_VAL); ++k) {
            const double db = toDb(2 * std::abs(bins[k]) / gain);
            if (db > best.dbfs) best = {double(k) * bin, db};
        }
        out.push_back(best);
    }
    return out;
}

}  // namespace analysis
