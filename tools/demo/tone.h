// The demo's test signal and how it finds it again in what came back.
#pragma once

#include <cstddef>
#include <vector>

namespace demo {

// frames of a sine of `frequency` Hz at `level` (full scale 1), starting at phase 0.
std::vector<double> makeTone(size_t frames, double rate, double frequency, double level);

// The first frame whose magnitude reaches `threshold`, or -1.
long onsetFrame(const std::vector<double>& samples, double threshold);

}  // namespace demo
