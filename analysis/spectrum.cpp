#include "analysis/spectrum.h"

#include <algorithm>
#include <cmath>

namespace analysis {

double toDb(double ratio) {
    if (!(ratio > 0)) return kFloorDb;
    return std::max(kFloorDb, 20 * std::log10(ratio));
}

namespace {

constexpr double kPi = 3.14159265358979323846;

double hann(size_t i, size_t n) { return 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n)); }

}  // namespace

PowerSpectrum hannPower(const double* x, size_t n, double rate) {
    std::vector<double> windowed(n);
    double energy = 0;  // sum of w²
    for (size_t i = 0; i < n; ++i) {
        const double w = hann(i, n);
        windowed[i] = x[i] * w;
        energy += w * w;
    }
    const std::vector<Complex> bins = realFft(windowed.data(), n);
    PowerSpectrum s{std::vector<double>(bins.size()), n, rate};
    for (size_t k = 0; k < bins.size(); ++k) s.power[k] = 4 * std::norm(bins[k]) / (double(n) * energy);
    return s;
}

size_t binOf(double f, size_t n, double rate) { return size_t(std::llround(f * double(n) / rate)); }

double toneAmplitude(const PowerSpectrum& s, double f) {
    const size_t k = binOf(f, s.n, s.rate);
    double sum = 0;
    for (size_t j = k == 0 ? 0 : k - 1; j <= k + 1 && j < s.power.size(); ++j) sum += s.power[j];
    return std::sqrt(sum);
}

double bandAmplitude(const PowerSpectrum& s, double lo, double hi, double skip,
                     const std::function<double(double)>& weight) {
    const double bin = s.rate / double(s.n);
    const long own = skip > 0 ? long(binOf(skip, s.n, s.rate)) : -10;
    double sum = 0;
    for (size_t k = std::max<size_t>(1, size_t(std::ceil(lo / bin))); k < s.power.size() && double(k) * bin <= hi; ++k) {
        if (std::labs(long(k) - own) <= 1) continue;
        const double w = weight ? weight(double(k) * bin) : 1.0;
        sum += s.power[k] * w * w;
    }
    return std::sqrt(sum);
}

std::vector<SpectrumLine> plotSpectrum(const double* x, size_t n, double rate, double lowest, size_t lines) {
    std::vector<double> windowed(n);
    double gain = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = hann(i, n);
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
