// Round-trip measurement for `tonegate-cli loopback`: a noise burst as test signal, and the
// search for it in what came back (normalised cross-correlation over every lag).
#pragma once

#include <cstddef>
#include <vector>

namespace cli {

// frames of white noise, uniform in [-level, level], the same on every run.
std::vector<double> makeNoiseBurst(size_t frames, double level);

struct DelayMeasurement {
    bool found = false;      // a correlation of at least 0.5 at some lag
    size_t lag = 0;          // frames from the start of received to the burst's start
    double correlation = 0;  // at that lag, -1 to 1; negative: the polarity is inverted
    double gainDb = 0;       // level of the received burst against the sent one
    double peakDbfs = 0;     // peak of the received burst, dB against full scale
};

// Where burst begins in received (burst must be no longer than received).
DelayMeasurement measureDelay(const std::vector<double>& burst, const std::vector<double>& received);

}  // namespace cli
