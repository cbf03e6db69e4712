// The figures that a measurement of the simulated device must give, computed from the analog
// model's settings by its formulas (docs/simulated-device.md, "The analog model"), never by
// running the model: per pair, the gain, frequency response, harmonics, noise, crosstalk, DC
// and round trip that an exact analyzer finds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace accuracy {

constexpr double kPi = 3.14159265358979323846;

using Settings = std::vector<std::pair<std::string, std::string>>;

// One pair's model, read from the settings as the device reads them: one item per pair, the
// last repeating; `none` for no such imperfection.
struct PairModel {
    double gainDb = 0;
    double highPassHz = 0, lowPassHz = 0;
    int highPassOrder = 1, lowPassOrder = 1;
    double noiseDbfs = -INFINITY, harmonic2Db = -INFINITY, harmonic3Db = -INFINITY;
    double crosstalkDb = -INFINITY;
    double dcOffset = 0;
    int extraDelay = 0;
};

inline std::string item(const Settings& settings, const std::string& name, size_t pair) {
    for (const auto& [key, value] : settings) {
        if (key != name) continue;
        std::vector<std::string> items;
        size_t start = 0;
        for (;;) {
            const size_t comma = value.find(',', start);
            const size_t end = comma == std::string::npos ? value.size() : comma;
            items.push_back(value.substr(start, end - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return items[std::min(pair, items.size() - 1)];
    }
    return "";
}

inline PairModel pairModel(const Settings& settings, size_t pair) {
    PairModel m;
    const auto level = [&](const char* name, double* db) {
        const std::string v = item(settings, name, pair);
        if (!v.empty()) *db = v == "none" ? -INFINITY : std::atof(v.c_str());
    };
    const auto corner = [&](const char* name, double* hz, int* order) {
        const std::string v = item(settings, name, pair);
        if (v.empty() || v == "none") return;
        *hz = std::atof(v.c_str());
        const size_t colon = v.find(':');
        if (colon != std::string::npos) *order = std::atoi(v.c_str() + colon + 1);
    };
    level("Gain", &m.gainDb);
    corner("HighPass", &m.highPassHz, &m.highPassOrder);
    corner("LowPass", &m.lowPassHz, &m.lowPassOrder);
    level("Noise", &m.noiseDbfs);
    level("Harmonic2", &m.harmonic2Db);
    level("Harmonic3", &m.harmonic3Db);
    level("Crosstalk", &m.crosstalkDb);
    level("DcOffset", &m.dcOffset);
    const std::string delay = item(settings, "ExtraDelay", pair);
    if (!delay.empty()) m.extraDelay = std::atoi(delay.c_str());
    return m;
}

inline double amplitude(double db) { return std::pow(10.0, db / 20); }
inline double toDb(double ratio) { return 20 * std::log10(ratio); }

// |HP(f) LP(f)|^2: the bilinear Butterworth sections, W = tan(pi f / fs) / tan(pi fc / fs).
inline double filterPower(const PairModel& m, double hz, double rate) {
    const auto warped = [rate](double f) { return std::tan(kPi * f / rate); };
    double power = 1;
    if (m.highPassHz > 0 && m.highPassHz < rate / 2)
        power /= 1 + std::pow(warped(m.highPassHz) / warped(hz), 2 * m.highPassOrder);
    if (m.lowPassHz > 0 && m.lowPassHz < rate / 2)
        power /= 1 + std::pow(warped(hz) / warped(m.lowPassHz), 2 * m.lowPassOrder);
    return power;
}

// The low-pass's group delay at low frequencies, in frames: the prototype's (1 for order 1,
// sqrt(2) for order 2) over 2 tan(pi fc / fs), as the bilinear transform maps it.
inline double lowPassDelay(const PairModel& m, double rate) {
    if (!(m.lowPassHz > 0 && m.lowPassHz < rate / 2)) return 0;
    return (m.lowPassOrder == 2 ? std::sqrt(2.0) : 1.0) / (2 * std::tan(kPi * m.lowPassHz / rate));
}

// The amplitudes of the fundamental and of harmonics 2 and 3 at the input, for a sine of peak
// level `levelDbfs` at frequency `hz` played.
struct ToneTruth {
    double h1, h2, h3;
};
inline ToneTruth tone(const PairModel& m, double hz, double levelDbfs, double rate) {
    const double a = amplitude(levelDbfs), g = amplitude(m.gainDb);
    const double a3 = 4 * amplitude(m.harmonic3Db);
    return {g * a * (1 + 3 * a3 * a * a / 4) * std::sqrt(filterPower(m, hz, rate)),
            g * amplitude(m.harmonic2Db) * a * a * std::sqrt(filterPower(m, 2 * hz, rate)),
            g * amplitude(m.harmonic3Db) * a * a * a * std::sqrt(filterPower(m, 3 * hz, rate))};
}

inline double gainDb(const PairModel& m, double hz, double levelDbfs, double rate) {
    return toDb(tone(m, hz, levelDbfs, rate).h1 / amplitude(levelDbfs));
}

// Harmonics 2 to 10 below 20 kHz and half the rate over the fundamental; only 2 and 3 exist.
inline double thdDb(const PairModel& m, double hz, double levelDbfs, double rate) {
    const ToneTruth t = tone(m, hz, levelDbfs, rate);
    const double limit = std::min(20000.0, rate / 2);
    const double h2 = 2 * hz < limit ? t.h2 : 0, h3 = 3 * hz < limit ? t.h3 : 0;
    return toDb(std::sqrt(h2 * h2 + h3 * h3) / t.h1);
}

// SMPTE IMD for the 4:1 pair (peaks 0.8 and 0.2 of the level's) at f1 and f2: the polynomial's
// sidebands f2 ± f1 (2nd order, a2·A1·A2 each) and f2 ± 2·f1 (3rd order, 3/4·a3·A1²·A2 each),
// the two of an order summed in amplitude, the orders in power, over the f2 carrier
// (A2·(1 + a3·(3/2·A1² + 3/4·A2²))); each component through the gain and filters at its own
// frequency.
inline double imdDb(const PairModel& m, double f1, double f2, double levelDbfs, double rate) {
    const double a1 = 0.8 * amplitude(levelDbfs), a2 = 0.2 * amplitude(levelDbfs);
    const double k2 = 2 * amplitude(m.harmonic2Db), k3 = 4 * amplitude(m.harmonic3Db);
    const auto at = [&](double hz) { return std::sqrt(filterPower(m, hz, rate)); };
    const double carrier = a2 * (1 + k3 * (1.5 * a1 * a1 + 0.75 * a2 * a2)) * at(f2);
    const double second = k2 * a1 * a2 * (at(f2 - f1) + at(f2 + f1));
    const double third = 0.75 * k3 * a1 * a1 * a2 * (at(f2 - 2 * f1) + at(f2 + 2 * f1));
    return toDb(std::hypot(second, third) / carrier);
}

// The power of the input's noise, as a fraction of full scale squared: the model's own plus
// the rounding into an integer type of `bits` significant bits (0: a float type), spread
// evenly from 0 Hz to half the rate.
inline double noisePower(const PairModel& m, int bits) {
    const double sigma = amplitude(m.noiseDbfs) / std::sqrt(2.0);
    const double step = bits ? std::ldexp(1.0, -(bits - 1)) : 0;
    return sigma * sigma + step * step / 12;
}

// IEC 61672 A-weighting, |A(f)|^2 with 0 dB at 1 kHz.
inline double aWeightPower(double f) {
    const double f2 = f * f;
    const double r = 12194.0 * 12194.0 * f2 * f2 /
                     ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) *
                      (f2 + 12194.0 * 12194.0));
    return r * r * std::pow(10.0, 2.0 / 10);
}

// The noise level in dBFS (AES17: against a full-scale sine, whose power is 1/2) from 20 Hz
// to 20 kHz (or half the rate), unweighted or A-weighted.
inline double noiseDbfs(const PairModel& m, int bits, double rate, bool aWeighted) {
    const double top = std::min(20000.0, rate / 2), density = noisePower(m, bits) / (rate / 2);
    double band = top - 20;
    if (aWeighted) {
        band = 0;
        const int steps = 20000;
        for (int i = 0; i < steps; ++i) {
            const double f = 20 + (top - 20) * (i + 0.5) / steps;
            band += aWeightPower(f) * (top - 20) / steps;
        }
    }
    return 10 * std::log10(2 * density * band);
}

// THD+N: harmonics and the noise from 20 Hz to 20 kHz over the fundamental.
inline double thdnDb(const PairModel& m, int bits, double hz, double levelDbfs, double rate) {
    const ToneTruth t = tone(m, hz, levelDbfs, rate);
    const double noise = noisePower(m, bits) / (rate / 2) * (std::min(20000.0, rate / 2) - 20);
    return 10 * std::log10((t.h2 * t.h2 / 2 + t.h3 * t.h3 / 2 + noise) / (t.h1 * t.h1 / 2));
}

}  // namespace accuracy
