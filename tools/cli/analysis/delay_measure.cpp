#include "analysis/delay_measure.h"

#include <cmath>
#include <cstdint>

namespace cli {

std::vector<double> makeNoiseBurst(size_t frames, double level) {
    std::vector<double> burst(frames);
    uint32_t state = 0x12345678;
    for (double& x : burst) {
        state = state * 1664525u + 1013904223u;
        x = level * (double(state >> 8) / double(1 << 23) - 1.0);
    }
    return burst;
}

DelayMeasurement measureDelay(const std::vector<double>& burst, const std::vector<double>& received) {
    DelayMeasurement m;
    const size_t n = burst.size();
    if (n == 0 || received.size() < n) return m;
    double burstEnergy = 0;
    for (double x : burst) burstEnergy += x * x;
    if (burstEnergy == 0) return m;

    double windowEnergy = 0;  // sum of squares of received[lag, lag + n)
    for (size_t i = 0; i < n; ++i) windowEnergy += received[i] * received[i];
    double best = 0;
    for (size_t lag = 0; lag + n <= received.size(); ++lag) {
        if (lag > 0) {
            windowEnergy += received[lag + n - 1] * received[lag + n - 1] -
                            received[lag - 1] * received[lag - 1];
        }
        if (windowEnergy <= 1e-20 * burstEnergy) continue;
        double dot = 0;
        for (size_t i = 0; i < n; ++i) dot += burst[i] * received[lag + i];
        double r = dot / std::sqrt(burstEnergy * windowEnergy);
        if (std::fabs(r) > std::fabs(best)) {
            best = r;
            m.lag = lag;
        }
    }
    if (std::fabs(best) < 0.5) return m;
    m.found = true;
    m.correlation = best;
    double energy = 0, peak = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = received[m.lag + i];
        energy += x * x;
        peak = std::fmax(peak, std::fabs(x));
    }
    m.gainDb = 10 * std::log10(energy / burstEnergy);
    m.peakDbfs = 20 * std::log10(peak);
    return m;
}

}  // namespace cli
