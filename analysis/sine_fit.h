// Least-squares sine fits of IEEE 1241 / IEEE 1057: y[n] ≈ A·cos(ωn) + B·sin(ωn) + C.
// The three-parameter fit takes the frequency as known; the four-parameter fit also finds it,
// by Gauss-Newton iterations from a close first guess (as the standards describe).
#pragma once

#include <cstddef>

namespace analysis {

struct SineFit {
    double amplitude = 0;  // sqrt(A² + B²)
    double phase = 0;      // radians: y ≈ amplitude·cos(ωn + phase) + offset, n from the block's start
    double offset = 0;     // C
    double frequency = 0;  // Hz
    double residualRms = 0;  // RMS of y minus the fitted sine
};

SineFit fitSine3(const double* y, size_t n, double frequency, double rate);
SineFit fitSine4(const double* y, size_t n, double frequencyGuess, double rate);

// The fitted sine at sample n of the block.
double fittedValue(const SineFit& fit, double rate, size_t n);

}  // namespace analysis
