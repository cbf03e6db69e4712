#include "tone.h"

#include <cmath>

namespace demo {

std::vector<double> makeTone(size_t frames, double rate, double frequency, double level) {
    const double pi = std::acos(-1.0);
    std::vector<double> tone(frames);
    for (size_t i = 0; i < frames; ++i)
        tone[i] = level * std::sin(2 * pi * frequency * double(i) / rate);
    return tone;
}

long onsetFrame(const std::vector<double>& samples, double threshold) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) >= threshold) return static_cast<long>(i);
    return -1;
}

}  // namespace demo
