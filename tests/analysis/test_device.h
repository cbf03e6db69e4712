// A device for the analysis tests, in a few lines: each pair's output goes through a one-pole
// low-pass, a polynomial (2nd and 3rd order distortion), a gain, into its input and by the
// crosstalk matrix into the others, with Gaussian noise, a DC offset and a delay added.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/measurement.h"

struct TestPair {
    int64_t delay = 50;
    double gain = 1;
    double a2 = 0, a3 = 0;  // y = x + a2·x² + a3·x³
    double pole = 0;        // y[n] = (1 - pole)·x[n] + pole·y[n-1]
    double noiseRms = 0;
    double dc = 0;
};

inline analysis::Capture runTestDevice(const analysis::Plan& plan, const std::vector<TestPair>& pairs,
                                       const std::vector<std::vector<double>>& crosstalk = {},
                                       size_t room = 2000) {
    const size_t count = pairs.size();
    std::vector<std::vector<double>> shaped(count);
    for (size_t p = 0; p < count; ++p) {
        const TestPair& d = pairs[p];
        double state = 0;
        for (double x : plan.outputs[p]) {
            state = (1 - d.pole) * x + d.pole * state;
            const double v = state + d.a2 * state * state + d.a3 * state * state * state;
            shaped[p].push_back(d.gain * v);
        }
    }
    analysis::Capture capture;
    uint64_t seed = 99;
    auto uniform = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (double(seed >> 11) + 0.5) * 0x1p-53;
    };
    for (size_t j = 0; j < count; ++j) {
        std::vector<double> mixed = shaped[j];
        for (size_t q = 0; q < count; ++q)
            if (q < crosstalk.size() && crosstalk[q].size() > j && crosstalk[q][j] != 0)
                for (size_t i = 0; i < mixed.size(); ++i) mixed[i] += crosstalk[q][j] * shaped[q][i];
        std::vector<double> input(plan.frames + room, 0.0);
        for (size_t i = 0; i < input.size(); ++i) {
            const int64_t from = int64_t(i) - pairs[j].delay;
            double v = from >= 0 && size_t(from) < mixed.size() ? mixed[size_t(from)] : 0.0;
            if (pairs[j].noiseRms > 0)
                v += pairs[j].noiseRms * std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
            input[i] = v + pairs[j].dc;
        }
        capture.inputs.push_back(std::move(input));
    }
    return capture;
}
