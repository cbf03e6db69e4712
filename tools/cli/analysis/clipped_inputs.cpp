#include "analysis/clipped_inputs.h"

#include <algorithm>
#include <cmath>

namespace cli {

bool heldAtFullScale(const std::vector<double>& samples, size_t frames) {
    constexpr double kFullScale = 1.0 - 1.0 / 32768;
    constexpr int kRun = 3;
    int run = 0;
    for (size_t i = 0; i < std::min(frames, samples.size()); ++i) {
        run = std::fabs(samples[i]) >= kFullScale ? run + 1 : 0;
        if (run >= kRun) return true;
    }
    return false;
}

}  // namespace cli
