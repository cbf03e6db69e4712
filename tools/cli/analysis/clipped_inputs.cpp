#include "analysis/clipped_inputs.h"

#include <algorithm>
#include <cmath>

namespace cli {

bool heldAtFullScale(const std::vector<double>& samples, size_t from, size_t to) {
    constexpr double kFullScale = 1.0 - 1.0 / 32768;
    constexpr int kRun = 3;
    int run = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i) {
        run = std::fabs(samples[i]) >= kFullScale ? run + 1 : 0;
        if (run >= kRun) return true;
    }
    return false;
}

bool clippedInBlocks(const std::vector<double>& samples, const analysis::Plan& plan, size_t lag) {
    for (const analysis::Segment& s : plan.segments) {
        const size_t from = lag + s.start + s.settle;
        if (heldAtFullScale(samples, from, from + s.block)) return true;
    }
    return false;
}

}  // namespace cli
