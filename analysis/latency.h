// The round trip of a pair: where the probe the output played turns up in its input, by
// normalised cross-correlation over every lag (computed through the FFT).
#pragma once

#include <cstddef>
#include <vector>

namespace analysis {

struct ProbeMatch {
    bool found = false;      // |correlation| of at least 0.25 somewhere (not 90 dB down)
    size_t lag = 0;          // frames from the start of the capture to the probe's start
    double correlation = 0;  // at that lag, -1 to 1
};

// Searches lags 0 to maxLag (probe.size() + maxLag must not exceed received's length).
ProbeMatch findProbe(const std::vector<double>& probe, const double* received, size_t maxLag);

}  // namespace analysis
